#include "startup/description_thread.h"

#include <memory>
#include <string>

#include "startup/fatal.h"

namespace tavrel::startup {

namespace {

// Written by the description thread only; read by the creator after the join.
struct ThreadWork {
  const std::function<description::AppDescription()>* builder;
  std::optional<description::AppDescription> result;
};

void run_description_thread(void* argument) {
  auto& work = *static_cast<ThreadWork*>(argument);
  system::set_current_thread_name(kDescriptionThreadName);
  run_at_thread_boundary([&work] { work.result.emplace((*work.builder)()); });
}

}  // namespace

std::optional<description::AppDescription> build_on_description_thread(
    const std::function<description::AppDescription()>& builder, const ThreadCalls& calls) {
  auto work = std::make_unique<ThreadWork>(ThreadWork{&builder, std::nullopt});
  system::ThreadHandle thread;
  if (system::ErrorCode code =
          calls.start(thread, kDescriptionThreadStackSize, &run_description_thread, work.get())) {
    fatal("unable to create thread with 8MiB stack: " + system::describe_error(code));
  }
  if (system::ErrorCode code = calls.join(thread)) {
    // The thread may still be using its work record; it stays allocated until the process ends.
    static_cast<void>(work.release());
    fatal("failed to wait for the description thread: " + system::describe_error(code));
  }
  return std::move(work->result);
}

}  // namespace tavrel::startup
