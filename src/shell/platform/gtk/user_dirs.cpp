#include "shell/platform/gtk/user_dirs.h"

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/families/path_lexical.h"
#include "shell/platform/gtk/gobject_ptr.h"

namespace tavrel::shell::gtk {

namespace {

std::optional<std::string> special(GUserDirectory directory) {
  const char* folder = g_get_user_special_dir(directory);
  if (!folder || *folder == '\0') return std::nullopt;
  return std::string(folder);
}

// GLib has no query for it: the XDG convention is $XDG_BIN_HOME, or ~/.local/bin.
std::optional<std::string> user_executables(const std::string& home) {
  const char* bin_home = g_getenv("XDG_BIN_HOME");
  if (bin_home && path::is_absolute(bin_home)) return std::string(bin_home);
  if (home.empty()) return std::nullopt;
  return path::join({home, ".local", "bin"});
}

}  // namespace

path::SystemFolders read_system_folders() {
  path::SystemFolders folders;
  folders.home = g_get_home_dir();
  folders.cache = g_get_user_cache_dir();
  folders.config = g_get_user_config_dir();
  folders.data = g_get_user_data_dir();
  folders.runtime = g_get_user_runtime_dir();
  folders.temp = g_get_tmp_dir();
  folders.current = GCharPtr(g_get_current_dir()).get();
  folders.executable = user_executables(folders.home);
  folders.desktop = special(G_USER_DIRECTORY_DESKTOP);
  folders.documents = special(G_USER_DIRECTORY_DOCUMENTS);
  folders.downloads = special(G_USER_DIRECTORY_DOWNLOAD);
  folders.music = special(G_USER_DIRECTORY_MUSIC);
  folders.pictures = special(G_USER_DIRECTORY_PICTURES);
  folders.public_share = special(G_USER_DIRECTORY_PUBLIC_SHARE);
  folders.templates = special(G_USER_DIRECTORY_TEMPLATES);
  folders.videos = special(G_USER_DIRECTORY_VIDEOS);
  return folders;
}

}  // namespace tavrel::shell::gtk
