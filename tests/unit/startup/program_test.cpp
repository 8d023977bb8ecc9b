// The real program, started without a display: the shell cannot start, so every run must end
// with status 101 and the one fatal report, whatever the command line holds.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"

namespace tavrel::startup {
namespace {

using testing::ChildResult;
using testing::ChildStderr;
using testing::run_in_child;

ChildResult run_program(std::vector<std::string> arguments,
                        ChildStderr standard_error = ChildStderr::Captured) {
  return run_in_child(
      [&arguments] {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv;
        std::string program = TAVREL_PROGRAM_PATH;
        argv.push_back(program.data());
        for (std::string& argument : arguments)
          argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        return 127;
      },
      standard_error);
}

const std::string kNoDisplayReport =
    "thread 'main' failed: error while running the application: cannot open the display\n";

TEST(Program, WithoutADisplayEndsWithStatus101AndOneReport) {
  const ChildResult child = run_program({});
  EXPECT_EQ(child.exit_status, 101) << child.standard_error;
  EXPECT_EQ(child.standard_error, kNoDisplayReport);
}

TEST(Program, CommandLineArgumentsChangeNothing) {
  const ChildResult child =
      run_program({"--display=:0", "--gtk-debug=all", "--help", "--version", "foo"});
  EXPECT_EQ(child.exit_status, 101) << child.standard_error;
  EXPECT_EQ(child.standard_error, kNoDisplayReport);
}

TEST(Program, WithoutAStandardErrorStreamStillEndsWithStatus101) {
  const ChildResult child = run_program({}, ChildStderr::Closed);
  EXPECT_EQ(child.exit_status, 101);
  EXPECT_EQ(child.signal, 0);
}

}  // namespace
}  // namespace tavrel::startup
