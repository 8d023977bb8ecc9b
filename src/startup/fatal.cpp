#include "startup/fatal.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace tavrel::startup {

std::string current_thread_name() {
  if (gettid() == getpid()) return "main";
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
    return "<unnamed>";
  }
  return name;
}

void write_fatal_report(std::string_view message) {
  std::string line = "thread '" + current_thread_name() + "' failed: ";
  line.append(message);
  line.push_back('\n');
  // One write call per report, so reports of two threads never interleave within a line.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void fatal(std::string message) {
  write_fatal_report(message);
  throw FatalError(std::move(message));
}

}  // namespace tavrel::startup
