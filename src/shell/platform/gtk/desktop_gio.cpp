#include "shell/platform/gtk/desktop_gio.h"

#include <gio/gio.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/system/system.h"
#include "shell/platform/gtk/gobject_ptr.h"

namespace tavrel::shell::gtk {

namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* kFileManagerInterface = "org.freedesktop.FileManager1";

struct GVariantDeleter {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// The errno behind a failed exec, which GLib keeps as one spawn error code for each of these;
// its other spawn failures (fork, pipes, "failed") carry the errno in their text at most.
constexpr std::pair<int, int> kExecErrnos[] = {
    {G_SPAWN_ERROR_ACCES, EACCES},
    {G_SPAWN_ERROR_PERM, EPERM},
    {G_SPAWN_ERROR_TOO_BIG, E2BIG},
    {G_SPAWN_ERROR_NOEXEC, ENOEXEC},
    {G_SPAWN_ERROR_NAMETOOLONG, ENAMETOOLONG},
    {G_SPAWN_ERROR_NOENT, ENOENT},
    {G_SPAWN_ERROR_NOMEM, ENOMEM},
    {G_SPAWN_ERROR_NOTDIR, ENOTDIR},
    {G_SPAWN_ERROR_LOOP, ELOOP},
    {G_SPAWN_ERROR_TXTBUSY, ETXTBSY},
    {G_SPAWN_ERROR_IO, EIO},
    {G_SPAWN_ERROR_NFILE, ENFILE},
    {G_SPAWN_ERROR_MFILE, EMFILE},
    {G_SPAWN_ERROR_INVAL, EINVAL},
    {G_SPAWN_ERROR_ISDIR, EISDIR},
    {G_SPAWN_ERROR_LIBBAD, ELIBBAD},
};

std::optional<int> exec_errno(const GError& error) {
  if (error.domain != G_SPAWN_ERROR) return std::nullopt;
  for (auto [code, errno_value] : kExecErrnos) {
    if (error.code == code) return errno_value;
  }
  return std::nullopt;
}

// "{system's text} (os error {errno})" where the errno is known; GIO's own message otherwise
// (GIO's I/O error codes cannot be turned back into the errno they came from).
Error glib_error(GError* raw) {
  GErrorPtr error(raw);
  if (!error) return make_error("unknown error");
  if (auto code = exec_errno(*error)) return make_error(system::describe_error(*code));
  return make_error(error->message);
}

Result<std::string> file_uri(const std::string& path) {
  GError* error = nullptr;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &error));
  if (!uri) {
    GErrorPtr owned(error);
    return make_error("Failed to convert path '" + path + "' to a file URI");
  }
  return std::string(uri.get());
}

Result<void> launch_default_for_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return glib_error(error);
  return {};
}

// A connection of our own to the session bus, closed when dropped. The shared connection would
// end the whole process if the bus went away.
class SessionBus {
 public:
  static Result<SessionBus> connect() {
    GError* error = nullptr;
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!address) return glib_error(error);
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection =
        g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &error);
    if (connection == nullptr) return glib_error(error);
    return SessionBus(GObjectPtr<GDBusConnection>::adopt(connection));
  }

  SessionBus(SessionBus&&) noexcept = default;
  SessionBus& operator=(SessionBus&&) noexcept = default;
  ~SessionBus() {
    if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }

  // Calls a file manager method with (uris, startup id ""). On failure `*error` is set.
  void call_file_manager(const char* method, const std::vector<std::string>& uris,
                         GError** error) const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const std::string& uri : uris)
      g_variant_builder_add(&builder, "s", uri.c_str());
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), kFileManagerName, kFileManagerPath, kFileManagerInterface, method,
        g_variant_new("(ass)", &builder, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error));
  }

 private:
  explicit SessionBus(GObjectPtr<GDBusConnection> connection)
      : connection_(std::move(connection)) {}
  GObjectPtr<GDBusConnection> connection_;
};

// Whether a failed call means that no file manager offers the interface, as opposed to one that
// was reached and failed.
bool no_file_manager(const GError* error) {
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      return true;
    default:
      return false;
  }
}

class GioDesktop final : public platform::Desktop {
 public:
  Result<void> launch(const std::string& program, const std::string& argument) override {
    // An argument vector, so that nothing in either string is read by a shell.
    std::string program_copy = program;
    std::string argument_copy = argument;
    char* argv[] = {program_copy.data(), argument_copy.data(), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                       &error)) {
      return glib_error(error);
    }
    return {};
  }

  Result<void> open_default(const std::string& uri_or_path) override {
    if (uri_or_path.empty() || uri_or_path.front() != '/') {
      return launch_default_for_uri(uri_or_path);
    }
    auto uri = file_uri(uri_or_path);
    if (!uri) return uri.error();
    return launch_default_for_uri(*uri);
  }

  Result<void> open_folder(const std::string& directory) override {
    auto uri = file_uri(directory);
    if (!uri) return uri.error();
    if (auto bus = SessionBus::connect()) {
      GError* error = nullptr;
      bus->call_file_manager("ShowFolders", {*uri}, &error);
      if (error == nullptr) return {};
      g_error_free(error);
    }
    return launch_default_for_uri(*uri);
  }

  Result<void> show_items(const std::string& folder,
                          const std::vector<std::string>& items) override {
    auto folder_uri = file_uri(folder);
    if (!folder_uri) return folder_uri.error();
    std::vector<std::string> uris;
    uris.reserve(items.size());
    for (const std::string& item : items) {
      auto uri = file_uri(item);
      if (!uri) return uri.error();
      uris.push_back(std::move(uri).value());
    }

    auto bus = SessionBus::connect();
    if (!bus) return launch_default_for_uri(*folder_uri);
    GError* raw_error = nullptr;
    bus->call_file_manager("ShowItems", uris, &raw_error);
    GErrorPtr error(raw_error);
    if (error && no_file_manager(error.get())) return launch_default_for_uri(*folder_uri);
    return {};
  }
};

}  // namespace

std::unique_ptr<platform::Desktop> make_gio_desktop() {
  return std::make_unique<GioDesktop>();
}

}  // namespace tavrel::shell::gtk
