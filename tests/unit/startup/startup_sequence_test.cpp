// The start-up sequence in a child process, as the program runs it, with one step made to fail.

#include "startup/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "description/app_identity.h"
#include "description/build_description.h"
#include "opener/opener_scripts.h"
#include "shell/page/page_scripts.h"

namespace tavrel::startup {
namespace {

using testing::ChildResult;
using testing::ChildStderr;
using testing::run_in_child;

// A shell that has started and ended normally.
Result<void> shell_that_runs(shell::AppBuilder, description::AppDescription) {
  std::fputs("shell ran\n", stderr);
  return {};
}

struct FailureRow {
  std::string name;
  void (*break_step)(StartupHooks&);
  std::string expected_stderr;
};

const std::vector<FailureRow>& failure_rows() {
  static const std::vector<FailureRow> rows = {
      {"ThreadCannotBeCreated",
       [](StartupHooks& hooks) {
         hooks.thread_calls.start = [](system::ThreadHandle&, std::size_t, system::ThreadEntry,
                                       void*) -> system::ErrorCode { return EAGAIN; };
       },
       "thread 'main' failed: unable to create thread with 8MiB stack: Resource temporarily "
       "unavailable (os error 11)\n"},
      {"WaitingForTheThreadFails",
       [](StartupHooks& hooks) {
         hooks.thread_calls.join = [](system::ThreadHandle thread) -> system::ErrorCode {
           system::join_thread(thread);
           return EINVAL;
         };
       },
       "thread 'main' failed: failed to wait for the description thread: Invalid argument (os "
       "error 22)\n"},
      {"DescriptionBuilderFails",
       [](StartupHooks& hooks) {
         hooks.build_description = [] {
           return description::build_description_from(
               {.service_address = "https://exa mple/", .version = "0.1.1"}, {});
         };
       },
       "thread 'app-description' failed: required result was an error: invalid service address: " +
           url::parse("https://exa mple/").message() + "\n" + kDescriptionFailedLine + "\n"},
      {"DescriptionVersionIsInvalid",
       [](StartupHooks& hooks) {
         hooks.build_description = [] {
           return description::build_description_from(
               {.service_address = "https://tavrel.school.example/", .version = "0.1"}, {});
         };
       },
       "thread 'app-description' failed: required result was an error: invalid version: " +
           SemVer::parse("0.1").message() + "\n" + kDescriptionFailedLine + "\n"},
      {"ShellReturnsAnError",
       [](StartupHooks& hooks) {
         hooks.run_shell = [](shell::AppBuilder, description::AppDescription) -> Result<void> {
           return make_error("cannot open display");
         };
       },
       "thread 'main' failed: error while running the application: cannot open display\n"},
  };
  return rows;
}

class StartupFailure : public ::testing::TestWithParam<FailureRow> {};

TEST_P(StartupFailure, EndsWithStatus101AndTheReportsInOrder) {
  const FailureRow& row = GetParam();
  const ChildResult child = run_in_child([&row] {
    StartupHooks hooks;
    hooks.run_shell = &shell_that_runs;
    row.break_step(hooks);
    return run_startup(hooks);
  });
  EXPECT_EQ(child.exit_status, 101) << child.standard_error;
  // Also shows that the shell never ran after a failure before it.
  EXPECT_EQ(child.standard_error, row.expected_stderr);
}

TEST_P(StartupFailure, EndsWithStatus101WithoutAStandardErrorStream) {
  const FailureRow& row = GetParam();
  const ChildResult child = run_in_child(
      [&row] {
        StartupHooks hooks;
        hooks.run_shell = &shell_that_runs;
        row.break_step(hooks);
        return run_startup(hooks);
      },
      ChildStderr::Closed);
  EXPECT_EQ(child.exit_status, 101);
  EXPECT_EQ(child.signal, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, StartupFailure, ::testing::ValuesIn(failure_rows()),
                         [](const auto& info) { return info.param.name; });

TEST(Startup, HandsTheBuilderWithTheLinkOpenerAndTheDescriptionToTheShell) {
  const ChildResult child = run_in_child([] {
    StartupHooks hooks;
    hooks.run_shell = [](shell::AppBuilder builder,
                         description::AppDescription description) -> Result<void> {
      std::string seen = "extensions:";
      for (const auto& extension : builder.extensions())
        seen += " " + extension->name();
      seen += "\nkey: " + std::to_string(builder.bridge_key().text().size()) + " digits";
      seen += "\nwindow: " + std::string(description.window_specs.at(0).label);
      seen += "\naddress: " + description.service_address.href();
      // The very embedded scripts, in order: the shell's page API, then the opener's on it.
      const std::vector<std::string_view> scripts = {shell::page::kPageApiScript,
                                                     opener::kLinkOpenerApiScript};
      bool same = description.page_scripts.size() == scripts.size();
      for (std::size_t i = 0; same && i < scripts.size(); ++i)
        same = description.page_scripts[i].data() == scripts[i].data() &&
               description.page_scripts[i].size() == scripts[i].size() && !scripts[i].empty();
      seen += std::string("\npage scripts: ") + (same ? "page API, opener API" : "other") + "\n";
      std::fputs(seen.c_str(), stderr);
      return {};
    };
    return run_startup(hooks);
  });
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.standard_error, "extensions: opener\nkey: 32 digits\nwindow: main\naddress: " +
                                      std::string(description::kServiceAddressText) +
                                      "\npage scripts: page API, opener API\n");
}

TEST(Startup, AShellThatReturnsWithoutErrorEndsWithStatus0AndNoReport) {
  const ChildResult child = run_in_child([] {
    StartupHooks hooks;
    hooks.run_shell = &shell_that_runs;
    return run_startup(hooks);
  });
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.standard_error, "shell ran\n");
}

TEST(Startup, AClosedStandardErrorStreamIsNotHandedToTheNextFileOpened) {
  const ChildResult child = run_in_child(
      [] {
        StartupHooks hooks;
        hooks.run_shell = [](shell::AppBuilder, description::AppDescription) -> Result<void> {
          char target[PATH_MAX] = {};
          const ssize_t length = readlink("/proc/self/fd/2", target, sizeof target - 1);
          if (length <= 0 || std::string(target) != "/dev/null") return make_error("fd 2 reused");
          return {};
        };
        return run_startup(hooks);
      },
      ChildStderr::Closed);
  EXPECT_EQ(child.exit_status, 0);
}

}  // namespace
}  // namespace tavrel::startup
