#pragma once
// Runs a piece of the start-up in a child process, as the program would run it: its exit status
// and everything it wrote to the standard error stream come back to the test. On Windows, which
// cannot fork, it runs in the test's own process with the standard error handle redirected
// (child_process_win32.cpp): there the body must return instead of ending the process.

#include <functional>
#include <string>

namespace tavrel::startup::testing {

struct ChildResult {
  int exit_status = -1;  // -1 when the child did not exit normally
  int signal = 0;        // the signal that ended it, if any
  std::string standard_error;
};

enum class ChildStderr { Captured, Closed };

// `body` returns the child's exit status.
ChildResult run_in_child(const std::function<int()>& body,
                         ChildStderr standard_error = ChildStderr::Captured);

}  // namespace tavrel::startup::testing
