#pragma once
// The seam between the program and the engine module. Everything that needs the web engine's
// library (web profile, web views and their windows, the page transport, drops on the view, the
// engine's version) is built into a module that the program opens at run time, so that a missing
// or broken engine library is found by the engine check instead of ending the process in the
// loader. The module resolves the shell's own code from the executable; this header is all the
// two share, and it includes nothing of the engine.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "description/app_description.h"
#include "shell/families/menu_toolkit.h"
#include "shell/platform/backend.h"

namespace tavrel::shell {
class ShellContext;
}  // namespace tavrel::shell

namespace tavrel::shell::gtk {

// One native window holding its web view.
class EngineWindow : public platform::NativeWindow {
 public:
  virtual GtkWindow* gtk_window() const = 0;
  void destroy() override { gtk_widget_destroy(GTK_WIDGET(gtk_window())); }
};

using WindowSetup = platform::WindowSetup;

// The engine's persistent profile, shared by every window. Releasing it lets the engine write
// what it still holds and end its helper processes.
class EngineProfile {
 public:
  virtual ~EngineProfile() = default;
  // Starts, without showing anything or loading a page of the service, what the first window's
  // page will need: the engine's network and web processes and the look-up of `host`. The next
  // window created takes them over.
  virtual void warm_up(const std::string& host) = 0;
  virtual Result<std::unique_ptr<EngineWindow>> create_window(WindowSetup setup) = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;
  // The engine library is new enough and its helper programs are installed.
  virtual bool usable() const = 0;
  // The profile folder is the user's data folder joined with `app_identifier`.
  virtual Result<std::unique_ptr<EngineProfile>> open_profile(
      const std::string& app_identifier) = 0;
  // The menus, which run editing commands in web views.
  virtual std::shared_ptr<MenuToolkit> make_menu_toolkit(ShellContext& shell) = 0;
};

// The module's one entry point: extern "C" Engine* tavrel_engine(), returning an object that
// lives as long as the process.
inline constexpr char kEngineEntryPoint[] = "tavrel_engine";
using EngineEntryPoint = Engine* (*)();

}  // namespace tavrel::shell::gtk
