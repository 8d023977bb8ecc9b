// The worker pool: tasks run off the submitting thread, several at a time, heavy ones only a few
// at once, and none is lost when the pool ends; a thread the system refuses is an error, not the
// end of the process.

#include "shell/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <system_error>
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
  EXPECT_EQ(pool.max_heavy(), 1u);
}

TEST(WorkerPool, HeavyTasksLeaveThreadsForTheLightOnes) {
  // Half the threads by default, never all of them.
  EXPECT_EQ(WorkerPool(4).max_heavy(), 2u);
  EXPECT_EQ(WorkerPool(2).max_heavy(), 1u);
  EXPECT_EQ(WorkerPool(3, 5).max_heavy(), 2u);

  // Heavy tasks that wait until the test lets them go: however many are queued, two run at once,
  // and light tasks queued after them still run meanwhile.
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int most_running = 0;
  int finished = 0;
  bool released = false;
  std::atomic<int> light_done{0};
  constexpr int kHeavy = 8;
  {
    WorkerPool pool(4);
    for (int i = 0; i < kHeavy; ++i) {
      pool.submit(
          [&] {
            std::unique_lock lock(mutex);
            most_running = std::max(most_running, ++running);
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
            --running;
            ++finished;
          },
          TaskWeight::Heavy);
    }
    for (int i = 0; i < 20; ++i)
      pool.submit([&] { light_done.fetch_add(1); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (light_done.load() < 20 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(light_done.load(), 20);
    {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == 2; });
      EXPECT_EQ(running, 2);
      EXPECT_EQ(finished, 0);  // the light tasks ran while every heavy one still waited
      released = true;
    }
    changed.notify_all();
  }  // the pool runs every queued heavy task before it ends
  EXPECT_EQ(finished, kHeavy);
  EXPECT_EQ(most_running, 2);
}

// Runs as a user id of its own, allowed two tasks: itself and one thread. The pool's second
// thread is refused while its first one runs; that one must be joined before the error leaves
// the constructor, or its destructor would end the process. Returns the exit status.
int start_pool_with_room_for_one_thread() {
  const uid_t lone_user = 50000 + getpid() % 10000;  // a user no other process runs as
  const rlimit two_tasks{2, 2};
  if (setgid(lone_user) != 0 || setuid(lone_user) != 0) return 2;
  if (setrlimit(RLIMIT_NPROC, &two_tasks) != 0) return 3;
  try {
    WorkerPool pool(3);
    return 4;
  } catch (const std::system_error& error) {
    const bool reported =
        error.code() == std::errc::resource_unavailable_try_again &&
        std::string_view(error.what()).starts_with("cannot start the worker threads");
    return reported ? 0 : 5;
  }
}

TEST(WorkerPool, AThreadTheSystemRefusesIsAnError) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the child as a user of its own";
  EXPECT_EXIT(_exit(start_pool_with_room_for_one_thread()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tavrel::shell
