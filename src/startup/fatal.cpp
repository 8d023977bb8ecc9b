#include "startup/fatal.h"

#include "base/system/system.h"

namespace tavrel::startup {

std::string current_thread_name() {
  if (system::is_main_thread()) return "main";
  return system::current_thread_name().value_or("<unnamed>");
}

void write_fatal_report(std::string_view message) {
  std::string line = "thread '" + current_thread_name() + "' failed: ";
  line.append(message);
  line.push_back('\n');
  // One write call per report, so reports of two threads never interleave within a line.
  system::write_standard_error(line);
}

void fatal(std::string message) {
  write_fatal_report(message);
  throw FatalError(std::move(message));
}

}  // namespace tavrel::startup
