#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/system/system.h"

namespace tavrel::system {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

struct ThreadStart {
  ThreadEntry entry;
  void* argument;
};

void* run_thread(void* start_record) {
  const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(start_record));
  start->entry(start->argument);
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

}  // namespace

std::string describe_error(ErrorCode code) {
  char buffer[256] = {};
  // The GNU strerror_r returns a pointer that need not be into `buffer`.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

ErrorCode fill_random(std::span<unsigned char> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    filled += static_cast<std::size_t>(got);
  }
  return 0;
}

ErrorCode start_thread(ThreadHandle& handle, std::size_t stack_reservation, ThreadEntry entry,
                       void* argument) {
  ThreadAttributes attributes;
  if (!attributes.initialised()) return ENOMEM;
  if (int code = pthread_attr_setstacksize(attributes.get(), stack_reservation)) return code;
  auto start = std::make_unique<ThreadStart>(ThreadStart{entry, argument});
  pthread_t thread{};
  if (int code = pthread_create(&thread, attributes.get(), &run_thread, start.get())) return code;
  static_cast<void>(start.release());  // the thread owns it now
  handle.value = static_cast<std::uintptr_t>(thread);
  return 0;
}

ErrorCode join_thread(ThreadHandle handle) {
  return pthread_join(static_cast<pthread_t>(handle.value), nullptr);
}

void set_current_thread_name(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

std::optional<std::string> current_thread_name() {
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
    return std::nullopt;
  }
  return std::string(name);
}

bool is_main_thread() {
  return gettid() == getpid();
}

std::size_t current_thread_stack_reservation() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

void ensure_standard_streams() {
  // A closed descriptor 0, 1 or 2 would be handed to the next file or socket the program opens,
  // and reports meant for the standard error stream would land in it: each is opened on
  // /dev/null, so such text is dropped.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor, which is `fd` itself.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != -1 && opened != fd) close(opened);
  }
}

void write_standard_error(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void flush_standard_output() {
  std::fflush(stdout);
}

ErrorCode query_file(const std::string& path, FileKind& kind) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno;
  kind = S_ISDIR(info.st_mode) ? FileKind::Directory : FileKind::Other;
  return 0;
}

ErrorCode rename_no_replace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot refuse to replace in one step: a hard link fails on an existing name.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

bool is_name_taken(ErrorCode code) {
  return code == EEXIST;
}

ErrorCode current_directory(std::string& folder) {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return errno;
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  folder = std::move(buffer);
  return 0;
}

}  // namespace tavrel::system
