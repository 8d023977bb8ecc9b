#include "startup/description_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "child_process.h"
#include "description/build_description.h"
#include "startup/fatal.h"

namespace tavrel::startup {
namespace {

using testing::ChildResult;
using testing::run_in_child;

std::size_t own_stack_size() {
  return system::current_thread_stack_reservation();
}

std::string own_thread_name() {
  return system::current_thread_name().value_or("");
}

// The stack size of a thread started without an explicit size: the process-wide default.
std::size_t default_thread_stack_size() {
  std::size_t size = 0;
  pthread_t thread;
  pthread_create(
      &thread, nullptr,
      [](void* out) -> void* {
        *static_cast<std::size_t*>(out) = own_stack_size();
        return nullptr;
      },
      &size);
  pthread_join(thread, nullptr);
  return size;
}

void set_default_stack_size(std::size_t size) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size);
  pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
}

class DescriptionThreadStack : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DescriptionThreadStack, IsExactly8MiBWhateverTheDefault) {
  const std::size_t changed_default = GetParam();
  const ChildResult child = run_in_child([changed_default] {
    set_default_stack_size(changed_default);
    std::size_t seen_size = 0;
    std::string seen_name;
    const auto description = build_on_description_thread([&] {
      seen_size = own_stack_size();
      seen_name = own_thread_name();
      return description::build_description({}).value();
    });
    // Measured afterwards: the control thread's freed stack must not be reused above.
    const std::size_t default_size = default_thread_stack_size();
    std::fprintf(stderr, "default=%zu stack=%zu name=%s built=%d\n", default_size, seen_size,
                 seen_name.c_str(), description.has_value() ? 1 : 0);
    return 0;
  });
  ASSERT_EQ(child.exit_status, 0) << child.standard_error;
  // The changed default applies to threads that give no size, and not to the description thread.
  EXPECT_EQ(child.standard_error, "default=" + std::to_string(changed_default) +
                                      " stack=8388608 name=app-description built=1\n");
}

// The C library may give a new thread a freed stack of between its requested size and four times
// that; a child also inherits such stacks from this process. None of these defaults can be served
// by a cached 8 MiB stack, nor an 8 MiB request by a stack of the default size, so the check above
// sees the size asked for.
INSTANTIATE_TEST_SUITE_P(Defaults, DescriptionThreadStack,
                         ::testing::Values(std::size_t{1} << 20, std::size_t{16} << 20,
                                           std::size_t{64} << 20));

TEST(DescriptionThread, HandsTheDescriptionBack) {
  const auto description =
      build_on_description_thread([] { return description::build_description({}).value(); });
  ASSERT_TRUE(description.has_value());
  EXPECT_EQ(description->display_name, "Tavrel");
  ASSERT_EQ(description->window_specs.size(), 1u);
}

TEST(DescriptionThread, AFatalErrorIsReportedForTheThreadAndCaughtAtItsBoundary) {
  ::testing::internal::CaptureStderr();
  const auto description = build_on_description_thread(
      []() -> description::AppDescription { fatal("required result was an error: broken"); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "thread 'app-description' failed: required result was an error: broken\n");
  EXPECT_FALSE(description.has_value());
}

TEST(DescriptionThread, AnyOtherExceptionIsReportedAndCaughtToo) {
  ::testing::internal::CaptureStderr();
  const auto description = build_on_description_thread(
      []() -> description::AppDescription { throw std::runtime_error("unexpected"); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "thread 'app-description' failed: unexpected\n");
  EXPECT_FALSE(description.has_value());
}

TEST(DescriptionThread, CreationFailureIsFatalOnTheCallingThread) {
  ThreadCalls calls;
  calls.start = [](system::ThreadHandle&, std::size_t, system::ThreadEntry,
                   void*) -> system::ErrorCode { return EAGAIN; };
  bool built = false;
  ::testing::internal::CaptureStderr();
  try {
    static_cast<void>(build_on_description_thread(
        [&] {
          built = true;
          return description::build_description({}).value();
        },
        calls));
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.message(),
              "unable to create thread with 8MiB stack: Resource temporarily unavailable (os "
              "error 11)");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "thread 'main' failed: unable to create thread with 8MiB stack: Resource temporarily "
            "unavailable (os error 11)\n");
  EXPECT_FALSE(built);
}

}  // namespace
}  // namespace tavrel::startup
