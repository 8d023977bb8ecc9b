#pragma once
// A fixed set of worker threads taking tasks from a queue. Tasks never touch GTK or WebKit; they
// hand their results to the main loop themselves. Heavy tasks (long, or holding much memory, such
// as decoding images) run only a few at a time, so that however many a page queues, the other
// threads stay free for the light ones and the memory they hold at once is bounded.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel::shell {

enum class TaskWeight { Light, Heavy };

class WorkerPool {
 public:
  // At most `max_heavy` heavy tasks run at once: by default half the threads (at least one, and
  // never all of them when there are two or more). Throws std::system_error when the system
  // cannot start a thread; none is left running then.
  explicit WorkerPool(std::size_t threads, std::size_t max_heavy = 0);
  // Runs the tasks already queued, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task, TaskWeight weight = TaskWeight::Light);
  std::size_t size() const { return threads_.size(); }
  std::size_t max_heavy() const { return max_heavy_; }

 private:
  void work();
  void stop();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> light_;
  std::deque<std::function<void()>> heavy_;
  std::size_t max_heavy_ = 1;
  std::size_t running_heavy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tavrel::shell
