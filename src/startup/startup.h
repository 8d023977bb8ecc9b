#pragma once
// The start-up sequence: the shell's builder and extensions, the description on its own thread,
// then the shell. Returns the process's exit status when the shell does not end the process itself.

#include <functional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "description/app_description.h"
#include "shell/app_builder.h"
#include "startup/description_thread.h"
#include "startup/fatal.h"

namespace tavrel::startup {

inline constexpr int kSuccessExitStatus = 0;

// Start-up failed: the description thread's fatal report is followed by this line.
inline constexpr char kDescriptionFailedLine[] =
    "building the generated application description failed during creation";
// Prefix of the fatal message when the shell returns an error.
inline constexpr char kRunFailedText[] = "error while running the application";

// What the sequence calls. The program passes the shell and keeps the other defaults; tests link
// the sequence and replace a step to make it fail.
struct StartupHooks {
  using RunShell = std::function<Result<void>(shell::AppBuilder, description::AppDescription)>;
  RunShell run_shell;
  // Empty: the real builder, given description_page_scripts(). An error is fatal on the
  // description thread.
  std::function<Result<description::AppDescription>()> build_description;
  ThreadCalls thread_calls;
};

// The program's page scripts, in order: the shell's page API, then the link opener's API on it.
std::vector<std::string_view> description_page_scripts();

// kSuccessExitStatus when the shell returns without an error, kFatalExitStatus after any failure.
int run_startup(const StartupHooks& hooks);

}  // namespace tavrel::startup
