#include <memory>
#include <utility>

#include "description/app_description.h"
#include "opener/commands.h"
#include "opener/link_opener_state.h"
#include "opener/opener.h"
#include "opener/opener_scripts.h"
#include "shell/app_context.h"
#include "shell/external_links.h"

namespace tavrel::opener {

namespace {

const std::string kName = "opener";

ScopeSources scope_sources(const shell::AppContext& app) {
  ScopeSources sources;
  const auto& policy = app.description().policy;
  if (!policy) return sources;
  sources.grant_scopes = &policy->grant_scopes();
  const auto& family_scopes = policy->family_scopes();
  if (auto it = family_scopes.find(kName); it != family_scopes.end()) {
    sources.family_scope = &it->second;
  }
  return sources;
}

std::optional<bool> leading_dot_setting(const shell::AppContext& app) {
  const auto& settings = app.description().extension_settings;
  auto section = settings.find(kName);
  if (section == settings.end() || !section->second.is_object()) return std::nullopt;
  auto value = section->second.find("requireLiteralLeadingDot");
  if (value == section->second.end() || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

class LinkOpener final : public shell::Extension {
 public:
  explicit LinkOpener(bool intercept_link_clicks)
      : intercept_link_clicks_(intercept_link_clicks),
        state_(std::make_shared<LinkOpenerState>()) {}

  const std::string& name() const override { return kName; }

  std::vector<shell::PageScript> page_scripts() const override {
    if (!intercept_link_clicks_) return {};
    return {shell::PageScript{
        .source = kLinkClickScript, .main_frame_only = true, .wrap_in_function = true}};
  }

  shell::Family make_family() const override {
    shell::Family family(kName);
    family.add(
        "open_url",
        [](shell::AppContext& app, shell::Invocation call, shell::Responder respond) {
          respond(run_open_url(scope_sources(app), app.desktop(), call));
        },
        shell::RunOn::WorkerPool);
    family.add(
        "open_path",
        [state = state_](shell::AppContext& app, shell::Invocation call, shell::Responder respond) {
          respond(run_open_path(scope_sources(app), *state, app.desktop(), call));
        },
        shell::RunOn::WorkerPool);
    family.add(
        "reveal_item_in_dir",
        [](shell::AppContext& app, shell::Invocation call, shell::Responder respond) {
          respond(run_reveal_item_in_dir(app.desktop(), call));
        },
        shell::RunOn::WorkerPool);
    return family;
  }

  void setup(shell::AppContext& app) override {
    // Written before any page can call, and read-only afterwards.
    *state_ = LinkOpenerState{leading_dot_setting(app)};
    // Links the web view will not show go through the same URL scope as `open_url`. The context
    // outlives the handler it holds.
    app.set_external_link_handler(shell::ExternalLinkHandler{[&app](const std::string& url) {
      return open_external_link(scope_sources(app), app.desktop(), url);
    }});
  }

 private:
  bool intercept_link_clicks_;
  // Shared with the family's commands, which may outlive a call to make_family().
  std::shared_ptr<LinkOpenerState> state_;
};

}  // namespace

std::unique_ptr<shell::Extension> make_link_opener(bool intercept_link_clicks) {
  return std::make_unique<LinkOpener>(intercept_link_clicks);
}

}  // namespace tavrel::opener
