#include "startup/description_thread.h"

#include <cerrno>
#include <memory>
#include <string>

#include "startup/fatal.h"
#include "startup/os_error.h"

namespace tavrel::startup {

namespace {

// Written by the description thread only; read by the creator after the join.
struct ThreadWork {
  const std::function<description::AppDescription()>* builder;
  std::optional<description::AppDescription> result;
};

void* run_description_thread(void* argument) {
  auto& work = *static_cast<ThreadWork*>(argument);
  pthread_setname_np(pthread_self(), kDescriptionThreadName);
  run_at_thread_boundary([&work] { work.result.emplace((*work.builder)()); });
  return nullptr;
}

// Owns a pthread_attr_t for the lifetime of one thread creation.
class ThreadAttributes {
 public:
  ThreadAttributes() { initialised_ = pthread_attr_init(&attributes_) == 0; }
  ~ThreadAttributes() {
    if (initialised_) pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  bool initialised() const { return initialised_; }
  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
  bool initialised_ = false;
};

[[noreturn]] void fail_to_create(int code) {
  fatal("unable to create thread with 8MiB stack: " + describe_os_error(code));
}

}  // namespace

std::optional<description::AppDescription> build_on_description_thread(
    const std::function<description::AppDescription()>& builder, const ThreadCalls& calls) {
  auto work = std::make_unique<ThreadWork>(ThreadWork{&builder, std::nullopt});
  pthread_t thread{};
  {
    ThreadAttributes attributes;
    if (!attributes.initialised()) fail_to_create(ENOMEM);
    if (int code = pthread_attr_setstacksize(attributes.get(), kDescriptionThreadStackSize)) {
      fail_to_create(code);
    }
    if (int code = calls.create(&thread, attributes.get(), &run_description_thread, work.get())) {
      fail_to_create(code);
    }
  }
  if (int code = calls.join(thread, nullptr)) {
    // The thread may still be using its work record; it stays allocated until the process ends.
    static_cast<void>(work.release());
    fatal("failed to wait for the description thread: " + describe_os_error(code));
  }
  return std::move(work->result);
}

}  // namespace tavrel::startup
