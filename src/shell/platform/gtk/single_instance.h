#pragma once
// One running instance per profile: the first start owns the application's name on the session
// bus (the application identifier) and serves org.freedesktop.Application there; a later start
// on the same session asks it to bring its window forward and ends, so that two engines never
// write one profile. Without a session bus every start runs on its own, as it would otherwise.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "shell/platform/gtk/gobject_ptr.h"

namespace tavrel::shell::gtk {

class SingleInstance {
 public:
  // Brings the window forward with the startup notification id the later start was given (empty
  // when none); false when there is nothing to bring forward because the application is ending.
  using Raise = std::function<bool(const std::string& startup_id)>;

  // Claims the name for `app_identifier`, or hands over to the instance that holds it (and writes
  // one line saying so on the standard error stream). An error when the running instance neither
  // answers nor lets the name go.
  static Result<std::unique_ptr<SingleInstance>> claim(const std::string& app_identifier);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Another instance holds the name and has been asked to raise its window: this start ends.
  bool handed_over() const { return handed_over_; }
  // Requests to raise the window are served on the main loop from now on.
  void serve(Raise raise) { raise_ = std::move(raise); }

 private:
  SingleInstance() = default;
  Result<bool> try_own();
  static void on_method_call(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);

  std::string name_;
  std::string object_path_;
  GObjectPtr<GDBusConnection> bus_;
  guint registration_ = 0;
  bool handed_over_ = false;
  Raise raise_;
};

}  // namespace tavrel::shell::gtk
