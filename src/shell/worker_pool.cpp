#include "shell/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tavrel::shell {

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_heavy) {
  if (threads == 0) threads = 1;
  if (max_heavy == 0) max_heavy = threads / 2;
  max_heavy_ = std::clamp<std::size_t>(max_heavy, 1, threads > 1 ? threads - 1 : 1);
  threads_.reserve(threads);
  try {
    for (std::size_t i = 0; i < threads; ++i)
      threads_.emplace_back([this] { work(); });
  } catch (const std::system_error& error) {
    // The threads already started are joined, or their destructors would end the process.
    stop();
    throw std::system_error(error.code(), "cannot start the worker threads");
  }
}

WorkerPool::~WorkerPool() {
  stop();
}

void WorkerPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_)
    thread.join();
  threads_.clear();
}

void WorkerPool::submit(std::function<void()> task, TaskWeight weight) {
  {
    std::lock_guard lock(mutex_);
    (weight == TaskWeight::Heavy ? heavy_ : light_).push_back(std::move(task));
  }
  // Every thread is woken: the one woken alone might be unable to take a heavy task.
  ready_.notify_all();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    bool heavy = false;
    {
      std::unique_lock lock(mutex_);
      const auto heavy_ready = [this] { return !heavy_.empty() && running_heavy_ < max_heavy_; };
      ready_.wait(
          lock, [&] { return !light_.empty() || heavy_ready() || (stopping_ && heavy_.empty()); });
      if (!light_.empty()) {
        task = std::move(light_.front());
        light_.pop_front();
      } else if (heavy_ready()) {
        task = std::move(heavy_.front());
        heavy_.pop_front();
        heavy = true;
        ++running_heavy_;
      } else {
        return;  // stopping, and nothing left to run
      }
    }
    task();
    if (heavy) {
      {
        std::lock_guard lock(mutex_);
        --running_heavy_;
      }
      ready_.notify_all();
    }
  }
}

}  // namespace tavrel::shell
