#include "shell/platform/win32/system_folders.h"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <string>

#include "base/system/system.h"
#include "base/system/wide_text.h"

namespace tavrel::shell::win32 {

namespace {

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  // The buffer is the caller's to free even when the call fails.
  std::optional<std::string> folder;
  if (SUCCEEDED(result) && raw != nullptr && *raw != L'\0') folder = system::narrow(raw);
  CoTaskMemFree(raw);
  return folder;
}

// A folder the path family cannot do without; empty when the system reports none.
std::string required(REFKNOWNFOLDERID id) {
  return known_folder(id).value_or(std::string());
}

// GetTempPathW ends its answer with a separator; the known folders do not, and joining a name
// onto either must give one separator.
std::string temporary_folder() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length + 1);
  }
  // "C:\" keeps its separator: without it the text names the drive's current folder.
  if (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/')) buffer.pop_back();
  return system::narrow(buffer);
}

// The folder holding the program file.
std::optional<std::string> program_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    // A name cut short fills the whole buffer.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  const auto slash = buffer.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::nullopt;
  // The root keeps its separator.
  buffer.resize(slash == 2 && buffer[1] == L':' ? slash + 1 : slash);
  return system::narrow(buffer);
}

}  // namespace

path::SystemFolders read_system_folders() {
  path::SystemFolders folders;
  folders.home = required(FOLDERID_Profile);
  folders.cache = required(FOLDERID_LocalAppData);
  folders.data = folders.cache;
  folders.config = required(FOLDERID_RoamingAppData);
  folders.temp = temporary_folder();
  folders.runtime = folders.temp;
  if (system::current_directory(folders.current) != 0) folders.current.clear();
  folders.executable = program_folder();
  folders.desktop = known_folder(FOLDERID_Desktop);
  folders.documents = known_folder(FOLDERID_Documents);
  folders.downloads = known_folder(FOLDERID_Downloads);
  folders.music = known_folder(FOLDERID_Music);
  folders.pictures = known_folder(FOLDERID_Pictures);
  folders.public_share = known_folder(FOLDERID_Public);
  folders.templates = known_folder(FOLDERID_Templates);
  folders.videos = known_folder(FOLDERID_Videos);
  return folders;
}

}  // namespace tavrel::shell::win32
