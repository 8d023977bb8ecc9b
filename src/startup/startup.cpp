#include "startup/startup.h"

#include <string>
#include <utility>

#include "base/system/system.h"
#include "description/build_description.h"
#include "opener/opener.h"
#include "opener/opener_scripts.h"
#include "shell/page/page_scripts.h"

namespace tavrel::startup {

namespace {

void register_extensions(shell::AppBuilder& builder) {
  builder.register_extension(opener::make_link_opener(/*intercept_link_clicks=*/true));
}

int run_sequence(const StartupHooks& hooks) {
  shell::AppBuilder builder;
  register_extensions(builder);

  const std::function<Result<description::AppDescription>()> builder_step =
      hooks.build_description ? hooks.build_description : [] {
        return description::build_description(description_page_scripts());
      };
  std::optional<description::AppDescription> description = build_on_description_thread(
      [&builder_step] {
        auto built = builder_step();
        if (!built) fatal(built.message());
        return std::move(built).value();
      },
      hooks.thread_calls);
  if (!description) {
    system::write_standard_error(std::string(kDescriptionFailedLine) + "\n");
    system::flush_standard_output();
    return kFatalExitStatus;
  }

  Result<void> ran = hooks.run_shell(std::move(builder), std::move(*description));
  if (!ran) fatal(std::string(kRunFailedText) + ": " + ran.message());
  return kSuccessExitStatus;
}

}  // namespace

std::vector<std::string_view> description_page_scripts() {
  return {shell::page::kPageApiScript, opener::kLinkOpenerApiScript};
}

int run_startup(const StartupHooks& hooks) {
  system::ensure_standard_streams();
  // Unwinding from a fatal error releases the builder, extensions and description on its way.
  int status = kFatalExitStatus;
  if (run_at_thread_boundary([&] { status = run_sequence(hooks); })) return status;
  system::flush_standard_output();
  return kFatalExitStatus;
}

}  // namespace tavrel::startup
