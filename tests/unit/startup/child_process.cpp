#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tavrel::startup::testing {

ChildResult run_in_child(const std::function<int()>& body, ChildStderr standard_error) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(pipe_fds[0]);
    if (standard_error == ChildStderr::Closed) {
      close(STDERR_FILENO);
    } else {
      dup2(pipe_fds[1], STDERR_FILENO);
    }
    close(pipe_fds[1]);
    const int status = body();
    std::fflush(nullptr);
    // No exit handlers: the child must not run the test framework's or the leak checker's.
    _exit(status);
  }
  close(pipe_fds[1]);
  ChildResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    result.standard_error.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace tavrel::startup::testing
