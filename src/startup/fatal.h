#pragma once
// Fatal errors: failures after which the program cannot go on starting. Every fatal error is
// reported through write_fatal_report(), the one place that formats the general report
//   thread '<name>' failed: <message>
// on the standard error stream. fatal() writes that report and then unwinds the failing thread
// with FatalError up to the thread's boundary, which releases what the thread holds; the start-up
// sequence catches it there and ends the process with kFatalExitStatus.

#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace tavrel::startup {

inline constexpr int kFatalExitStatus = 101;

class FatalError : public std::exception {
 public:
  explicit FatalError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// The calling thread's name as the report shows it: "main" for the process's main thread.
std::string current_thread_name();

// Writes the general fatal-error report for the calling thread. A missing or closed standard
// error stream drops the text silently.
void write_fatal_report(std::string_view message);

// Reports `message` for the calling thread, then throws FatalError carrying it.
[[noreturn]] void fatal(std::string message);

// A thread's boundary: runs `body` and returns true, or catches what escaped it, makes sure the
// general report has been written once, and returns false. Running out of memory ends the
// process at once.
template <typename Body>
bool run_at_thread_boundary(Body&& body) {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const FatalError&) {
    // Already reported by fatal().
  } catch (const std::bad_alloc&) {
    std::abort();
  } catch (const std::exception& error) {
    write_fatal_report(error.what());
  } catch (...) {
    write_fatal_report("unknown exception");
  }
  return false;
}

}  // namespace tavrel::startup
