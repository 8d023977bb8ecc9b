// The window family: queries about the shell's windows and the screen. Every command works on the
// calling window, or on the window named by an optional `label` argument.

#include <string>
#include <utility>

#include "shell/args.h"
#include "shell/families/builtin_families.h"
#include "shell/families/geometry_json.h"
#include "shell/platform/window.h"
#include "shell/shell_context.h"

namespace tavrel::shell {

namespace {

using platform::Window;

Result<Window*> target_window(ShellContext& shell, const Invocation& call) {
  auto label = optional_arg<std::string>(call, "label");
  if (!label) return label.error();
  const std::string& wanted = label->has_value() ? **label : call.caller.window_label;
  Window* window = shell.window(wanted);
  if (!window) return make_error("window not found: " + wanted);
  return window;
}

// A command answering with `query(window)` for the target window.
template <typename Query>
Family::Handler on_window(ShellContext& shell, Query query) {
  return [&shell, query](AppContext&, Invocation call, Responder respond) {
    auto window = target_window(shell, call);
    if (!window) return respond(window.error());
    respond(Reply(query(**window)));
  };
}

Json optional_monitor(const std::optional<platform::Monitor>& monitor) {
  return monitor ? monitor_json(*monitor) : Json(nullptr);
}

Result<platform::Screen*> screen_of(ShellContext& shell) {
  if (!shell.screen()) return make_error("the screen cannot be queried");
  return shell.screen();
}

Family::Handler not_supported(std::string command) {
  return [command = std::move(command)](AppContext&, Invocation, Responder respond) {
    respond(make_error(command + " is not supported on this platform"));
  };
}

}  // namespace

Family make_window_family(ShellContext& shell) {
  Family family("window");
  auto state = [&](const char* name, bool (Window::*query)() const) {
    family.add(name, on_window(shell, [query](Window& w) { return Json((w.*query)()); }));
  };

  family.add("title", on_window(shell, [](Window& w) { return Json(w.title()); }));
  family.add("scale_factor", on_window(shell, [](Window& w) { return Json(w.scale_factor()); }));
  family.add("inner_size", on_window(shell, [](Window& w) {
               return size_json(w.inner_size(), w.scale_factor());
             }));
  family.add("outer_size", on_window(shell, [](Window& w) {
               return size_json(w.outer_size(), w.scale_factor());
             }));
  family.add("inner_position", on_window(shell, [](Window& w) {
               return position_json(w.inner_position(), w.scale_factor());
             }));
  family.add("outer_position", on_window(shell, [](Window& w) {
               return position_json(w.outer_position(), w.scale_factor());
             }));

  state("is_fullscreen", &Window::is_fullscreen);
  state("is_minimized", &Window::is_minimized);
  state("is_maximized", &Window::is_maximized);
  state("is_focused", &Window::is_focused);
  state("is_decorated", &Window::is_decorated);
  state("is_resizable", &Window::is_resizable);
  state("is_maximizable", &Window::is_maximizable);
  state("is_minimizable", &Window::is_minimizable);
  state("is_closable", &Window::is_closable);
  state("is_visible", &Window::is_visible);
  state("is_enabled", &Window::is_enabled);
  state("is_always_on_top", &Window::is_always_on_top);

  family.add("theme", on_window(shell, [](Window& w) {
               return Json(w.theme() == platform::Theme::Dark ? "dark" : "light");
             }));
  family.add("current_monitor",
             on_window(shell, [](Window& w) { return optional_monitor(w.current_monitor()); }));

  family.add("primary_monitor", [&shell](AppContext&, Invocation call, Responder respond) {
    if (auto window = target_window(shell, call); !window) return respond(window.error());
    auto screen = screen_of(shell);
    if (!screen) return respond(screen.error());
    respond(Reply(optional_monitor((*screen)->primary_monitor())));
  });
  family.add("available_monitors", [&shell](AppContext&, Invocation call, Responder respond) {
    if (auto window = target_window(shell, call); !window) return respond(window.error());
    auto screen = screen_of(shell);
    if (!screen) return respond(screen.error());
    Json list = Json::array();
    for (const auto& monitor : (*screen)->monitors())
      list.push_back(monitor_json(monitor));
    respond(Reply(std::move(list)));
  });
  family.add("monitor_from_point", [&shell](AppContext&, Invocation call, Responder respond) {
    if (auto window = target_window(shell, call); !window) return respond(window.error());
    auto x = required_arg<double>(call, "x");
    if (!x) return respond(x.error());
    auto y = required_arg<double>(call, "y");
    if (!y) return respond(y.error());
    auto screen = screen_of(shell);
    if (!screen) return respond(screen.error());
    respond(Reply(optional_monitor((*screen)->monitor_from_point({*x, *y}))));
  });
  family.add("cursor_position", [&shell](AppContext&, Invocation call, Responder respond) {
    auto window = target_window(shell, call);
    if (!window) return respond(window.error());
    auto screen = screen_of(shell);
    if (!screen) return respond(screen.error());
    auto position = (*screen)->cursor_position();
    if (!position) return respond(make_error("the cursor position is not available"));
    respond(Reply(position_json(*position, (*window)->scale_factor())));
  });

  family.add("get_all_windows", [&shell](AppContext&, Invocation, Responder respond) {
    Json labels = Json::array();
    for (const Window* window : shell.windows())
      labels.push_back(window->label());
    respond(Reply(std::move(labels)));
  });

  family.add("internal_toggle_maximize", on_window(shell, [](Window& w) {
               if (w.is_resizable() && w.is_maximizable()) w.toggle_maximize();
               return Json(nullptr);
             }));

  family.add("activity_name", not_supported("activity_name"));
  family.add("scene_identifier", not_supported("scene_identifier"));
  return family;
}

}  // namespace tavrel::shell
