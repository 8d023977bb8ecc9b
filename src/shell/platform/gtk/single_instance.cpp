#include "shell/platform/gtk/single_instance.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace tavrel::shell::gtk {

namespace {

constexpr char kInterface[] = "org.freedesktop.Application";
constexpr char kIntrospection[] =
    "<node><interface name='org.freedesktop.Application'><method name='Activate'>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method></interface></node>";
// RequestName's flag and answers (the bus's own constants).
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;
constexpr int kCallTimeoutMs = 3000;
// An instance that is ending keeps its name until its process is gone, within its own bound on
// the exit clean-up; a later start waits that long for the name.
constexpr auto kHandOverLimit = std::chrono::seconds(5);
constexpr gulong kRetryMicroseconds = 50'000;

std::string object_path_for(const std::string& identifier) {
  std::string path = "/" + identifier;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

// The startup notification the desktop gave this start, handed on to the running instance the
// way other applications hand it on.
GVariant* platform_data() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
    const char* value = g_getenv(name);
    if (!value || !*value) continue;
    const bool token = name[0] == 'X';
    g_variant_builder_add(&builder, "{sv}", token ? "activation-token" : "desktop-startup-id",
                          g_variant_new_string(value));
  }
  return g_variant_builder_end(&builder);
}

std::string message_of(const GErrorPtr& error) {
  return error ? error->message : "no answer";
}

}  // namespace

Result<bool> SingleInstance::try_own() {
  GError* raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name_.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
  GErrorPtr error(raw);
  if (!reply) return make_error("cannot ask for the name " + name_ + ": " + message_of(error));
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  return answer == kPrimaryOwner || answer == kAlreadyOwner;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::string& app_identifier) {
  std::unique_ptr<SingleInstance> self(new SingleInstance);
  self->name_ = app_identifier;
  self->object_path_ = object_path_for(app_identifier);

  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  GErrorPtr error(raw);
  if (!bus) return self;  // no session bus: nothing to share a profile with is known
  self->bus_ = GObjectPtr<GDBusConnection>::adopt(bus);
  // The bus going away later is no reason to end the application.
  g_dbus_connection_set_exit_on_close(bus, FALSE);

  static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  self->registration_ = g_dbus_connection_register_object(
      bus, self->object_path_.c_str(), node->interfaces[0], &vtable, self.get(), nullptr, &raw);
  g_dbus_node_info_unref(node);
  error.reset(raw);
  if (!self->registration_) {
    return make_error("cannot serve " + self->object_path_ +
                      " on the session bus: " + message_of(error));
  }

  const auto deadline = std::chrono::steady_clock::now() + kHandOverLimit;
  while (true) {
    Result<bool> owned = self->try_own();
    if (!owned) {
      std::fprintf(stderr, "tavrel: %s; running without the check for another instance\n",
                   owned.message().c_str());
      return self;
    }
    if (*owned) return self;

    raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, app_identifier.c_str(), self->object_path_.c_str(), kInterface, "Activate",
        g_variant_new("(@a{sv})", platform_data()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, nullptr, &raw));
    error.reset(raw);
    if (reply) {
      self->handed_over_ = true;
      std::fprintf(stderr,
                   "tavrel: already running for this profile (%s on the session bus); its "
                   "window was brought forward\n",
                   app_identifier.c_str());
      return self;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return make_error("another instance holds " + app_identifier +
                        " on the session bus and does not answer: " + message_of(error));
    }
    // The instance that holds the name is ending; its name goes with its process.
    g_usleep(kRetryMicroseconds);
  }
}

SingleInstance::~SingleInstance() {
  if (registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
}

void SingleInstance::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                    const char* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  if (g_strcmp0(method, "Activate") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
    return;
  }
  GVariantPtr details(g_variant_get_child_value(parameters, 0));
  const char* startup_id = nullptr;
  if (!g_variant_lookup(details.get(), "activation-token", "&s", &startup_id))
    g_variant_lookup(details.get(), "desktop-startup-id", "&s", &startup_id);
  // Before the shell serves requests, the window is about to appear and comes forward anyway.
  if (self->raise_ && !self->raise_(startup_id ? startup_id : "")) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                          "the application is ending");
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace tavrel::shell::gtk
