/*
 * Turns a directory name from a page into a path in two steps: the name is parsed to a kind, and
 * the kind is then matched to one of the system folders the caller passes in, or to a path built
 * below one. Some folders may be missing for a user, and asking for one of those gives an error
 * that names the directory.
 */
#include "shell/families/path_folders.h"

#include <array>
#include <utility>

#include "shell/families/path_lexical.h"

namespace tavrel::shell::path {

namespace {

// The size is written out, so it must grow with each new row. A size larger than the list would
// compile and leave zeroed rows at the end, which the lookups would also search.
constexpr std::array<std::pair<DirectoryKind, std::string_view>, 24> kNames{{
    {DirectoryKind::Audio, "Audio"},
    {DirectoryKind::Cache, "Cache"},
    {DirectoryKind::Config, "Config"},
    {DirectoryKind::Data, "Data"},
    {DirectoryKind::LocalData, "LocalData"},
    {DirectoryKind::Desktop, "Desktop"},
    {DirectoryKind::Document, "Document"},
    {DirectoryKind::Download, "Download"},
    {DirectoryKind::Executable, "Executable"},
    {DirectoryKind::Font, "Font"},
    {DirectoryKind::Home, "Home"},
    {DirectoryKind::Picture, "Picture"},
    {DirectoryKind::Public, "Public"},
    {DirectoryKind::Runtime, "Runtime"},
    {DirectoryKind::Template, "Template"},
    {DirectoryKind::Video, "Video"},
    {DirectoryKind::Resource, "Resource"},
    {DirectoryKind::App, "App"},
    {DirectoryKind::AppConfig, "AppConfig"},
    {DirectoryKind::AppData, "AppData"},
    {DirectoryKind::AppLocalData, "AppLocalData"},
    {DirectoryKind::AppCache, "AppCache"},
    {DirectoryKind::AppLog, "AppLog"},
    {DirectoryKind::Temp, "Temp"},
}};

// A folder that is absent and one that is set but empty count the same. For Audio the message
// reads "the Audio directory is not set up for this user".
Result<std::string> user_folder(DirectoryKind kind, const std::optional<std::string>& folder) {
  if (!folder || folder->empty()) {
    return make_error("the " + std::string(directory_kind_name(kind)) +
                      " directory is not set up for this user");
  }
  return *folder;
}

std::string app_folder(const std::string& base, std::string_view app_identifier) {
  return join({base, std::string(app_identifier)});
}

}  // namespace

// The comparison is exact, so "home" does not match "Home".
Result<DirectoryKind> parse_directory_kind(std::string_view name) {
  for (const auto& [kind, kind_name] : kNames) {
    if (kind_name == name) return kind;
  }
  return make_error("unknown directory kind `" + std::string(name) + "`");
}

// The "?" is for a value without a row; it keeps error messages printable.
std::string_view directory_kind_name(DirectoryKind kind) {
  for (const auto& [each, name] : kNames) {
    if (each == kind) return name;
  }
  return "?";
}

// Only the kinds that go through `user_folder`, and Resource, can fail here. The others return
// their folder as it is or join names to it, with no test for an empty one.
Result<std::string> directory_path(DirectoryKind kind, const SystemFolders& folders,
                                   std::string_view app_identifier) {
  switch (kind) {
    case DirectoryKind::Audio:
      // Names differ between the two sides: the Audio kind reads the `music` field.
      return user_folder(kind, folders.music);
    case DirectoryKind::Cache:
      return folders.cache;
    case DirectoryKind::Config:
      return folders.config;
    case DirectoryKind::Data:
    // Both kinds share one folder here, and so do AppData and AppLocalData below.
    case DirectoryKind::LocalData:
      return folders.data;
    case DirectoryKind::Desktop:
      return user_folder(kind, folders.desktop);
    case DirectoryKind::Document:
      return user_folder(kind, folders.documents);
    case DirectoryKind::Download:
      return user_folder(kind, folders.downloads);
    case DirectoryKind::Executable:
      return user_folder(kind, folders.executable);
    case DirectoryKind::Font:
      return join({folders.data, "fonts"});
    case DirectoryKind::Home:
      return folders.home;
    case DirectoryKind::Picture:
      return user_folder(kind, folders.pictures);
    case DirectoryKind::Public:
      return user_folder(kind, folders.public_share);
    case DirectoryKind::Runtime:
      return folders.runtime;
    case DirectoryKind::Template:
      return user_folder(kind, folders.templates);
    case DirectoryKind::Video:
      return user_folder(kind, folders.videos);
    case DirectoryKind::Resource:
      return make_error("there is no Resource directory: this program installs no resource files");
    case DirectoryKind::App:
    case DirectoryKind::AppConfig:
      return app_folder(folders.config, app_identifier);
    case DirectoryKind::AppData:
    case DirectoryKind::AppLocalData:
      return app_folder(folders.data, app_identifier);
    case DirectoryKind::AppCache:
      return app_folder(folders.cache, app_identifier);
    case DirectoryKind::AppLog:
      // Logs go inside the application's own data folder: data folder, then identifier, then
      // "logs".
      return join({folders.data, std::string(app_identifier), "logs"});
    case DirectoryKind::Temp:
      return folders.temp;
  }
  // Reached only by a value that matches no case. Without a `default`, compilers can warn when a
  // new enumerator is not handled above.
  return make_error("unknown directory kind");
}

}  // namespace tavrel::shell::path
