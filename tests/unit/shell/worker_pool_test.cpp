// The worker pool: tasks run off the submitting thread, several at a time, and none is lost when
// the pool ends.

#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavrel::shell {
namespace {

TEST(WorkerPool, RunsTasksOffTheSubmittingThread) {
  std::thread::id ran_on;
  {
    WorkerPool pool(2);
    pool.submit([&] { ran_on = std::this_thread::get_id(); });
  }
  EXPECT_NE(ran_on, std::thread::id());
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(WorkerPool, RunsEveryQueuedTaskBeforeItEnds) {
  std::atomic<int> done{0};
  {
    WorkerPool pool(3);
    for (int i = 0; i < 1000; ++i)
      pool.submit([&] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 1000);
}

TEST(WorkerPool, RunsSeveralTasksAtOnce) {
  // Each task waits until all of them have started; with fewer threads than tasks this would
  // never finish, so the wait is bounded and the count checked.
  constexpr int kTasks = 3;
  std::mutex mutex;
  std::condition_variable all_started;
  int started = 0;
  bool all_met = true;
  {
    WorkerPool pool(kTasks);
    for (int i = 0; i < kTasks; ++i) {
      pool.submit([&] {
        std::unique_lock lock(mutex);
        ++started;
        all_started.notify_all();
        if (!all_started.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return started == kTasks; })) {
          all_met = false;
        }
      });
    }
  }
  EXPECT_TRUE(all_met);
  EXPECT_EQ(started, kTasks);
}

TEST(WorkerPool, AtLeastOneThread) {
  WorkerPool pool(0);
  EXPECT_EQ(pool.size(), 1u);
}

}  // namespace
}  // namespace tavrel::shell
