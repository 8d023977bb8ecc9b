#pragma once
// Building the application description on its own thread with a fixed, large stack.

#include <cstddef>
#include <functional>
#include <optional>

#include "base/system/system.h"
#include "description/app_description.h"

namespace tavrel::startup {

// Given explicitly at creation, so no process-wide default for new threads' stacks applies.
inline constexpr std::size_t kDescriptionThreadStackSize = 8388608;  // 8 MiB
inline constexpr char kDescriptionThreadName[] = "app-description";

// The system calls used to start and wait for the thread (replaced only by tests).
struct ThreadCalls {
  system::ErrorCode (*start)(system::ThreadHandle&, std::size_t, system::ThreadEntry,
                             void*) = &system::start_thread;
  system::ErrorCode (*join)(system::ThreadHandle) = &system::join_thread;
};

// Runs `builder` on the description thread and waits for it without time-out. A fatal error in
// the builder is reported for that thread and caught at its boundary: the result is then empty.
// Failing to create or to wait for the thread is a fatal error of the calling thread.
std::optional<description::AppDescription> build_on_description_thread(
    const std::function<description::AppDescription()>& builder, const ThreadCalls& calls = {});

}  // namespace tavrel::startup
