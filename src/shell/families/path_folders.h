#pragma once
// The folders that `plugin:path|resolve_directory` names: the user's standard folders, as the
// system reports them, and the application's own folders beneath them, named by the application
// identifier.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::shell::path {

enum class DirectoryKind {
  Audio,
  Cache,
  Config,
  Data,
  LocalData,
  Desktop,
  Document,
  Download,
  Executable,
  Font,
  Home,
  Picture,
  Public,
  Runtime,
  Template,
  Video,
  Resource,
  App,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Temp,
};

// The kind with this exact name ("Audio", "AppConfig", ...).
Result<DirectoryKind> parse_directory_kind(std::string_view name);
std::string_view directory_kind_name(DirectoryKind kind);

// The user's folders, read once from the system. A folder the user has not set up is absent.
struct SystemFolders {
  std::string home;
  std::string cache;
  std::string config;
  std::string data;
  std::string runtime;
  std::string temp;
  std::string current;  // the working directory, the base of plugin:path|resolve
  std::optional<std::string> executable;
  std::optional<std::string> desktop;
  std::optional<std::string> documents;
  std::optional<std::string> downloads;
  std::optional<std::string> music;
  std::optional<std::string> pictures;
  std::optional<std::string> public_share;
  std::optional<std::string> templates;
  std::optional<std::string> videos;
};

// The folder of `kind`. The application's folders are the user's configuration, data and cache
// folders joined with `app_identifier` (logs in "logs" under the data one); "App" is the
// configuration one. Fails for a folder the user has not set up, and for "Resource": this program
// installs no resource files of its own.
Result<std::string> directory_path(DirectoryKind kind, const SystemFolders& folders,
                                   std::string_view app_identifier);

}  // namespace tavrel::shell::path
