// The webview family: the shell's web views, one in each window, labelled like their window.

#include <string>
#include <utility>

#include "shell/args.h"
#include "shell/families/builtin_families.h"
#include "shell/families/geometry_json.h"
#include "shell/platform/window.h"
#include "shell/shell_context.h"

namespace tavrel::shell {

namespace {

struct Target {
  platform::Window* window;
  platform::WebView* webview;
};

Result<Target> target_webview(ShellContext& shell, const Invocation& call) {
  auto label = optional_arg<std::string>(call, "label");
  if (!label) return label.error();
  const std::string& wanted = label->has_value() ? **label : call.caller.webview_label;
  for (platform::Window* window : shell.windows()) {
    if (window->webview().label() == wanted) return Target{window, &window->webview()};
  }
  return make_error("webview not found: " + wanted);
}

}  // namespace

Family make_webview_family(ShellContext& shell) {
  Family family("webview");

  family.add("get_all_webviews", [&shell](AppContext&, Invocation, Responder respond) {
    Json list = Json::array();
    for (platform::Window* window : shell.windows()) {
      list.push_back({{"label", window->webview().label()}, {"windowLabel", window->label()}});
    }
    respond(Reply(std::move(list)));
  });
  family.add("webview_position", [&shell](AppContext&, Invocation call, Responder respond) {
    auto target = target_webview(shell, call);
    if (!target) return respond(target.error());
    respond(Reply(position_json(target->webview->position(), target->window->scale_factor())));
  });
  family.add("webview_size", [&shell](AppContext&, Invocation call, Responder respond) {
    auto target = target_webview(shell, call);
    if (!target) return respond(target.error());
    respond(Reply(size_json(target->webview->size(), target->window->scale_factor())));
  });
  // Developer tools are turned off in every build, so there is nothing to open.
  family.add("internal_toggle_devtools", [&shell](AppContext&, Invocation call, Responder respond) {
    auto target = target_webview(shell, call);
    if (!target) return respond(target.error());
    respond(make_error("developer tools are not available in this program"));
  });
  return family;
}

}  // namespace tavrel::shell
