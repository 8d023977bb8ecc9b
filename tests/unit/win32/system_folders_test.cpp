// The user's folders as the system reports them under Wine, as UTF-8.

#include "shell/platform/win32/system_folders.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "base/system/wide_text.h"

namespace tavrel::shell::win32 {
namespace {

// A variable of the process environment, which Wine sets for the user's folders.
std::string environment(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  return length == 0 || length >= 32768 ? std::string() : system::narrow({buffer, length});
}

bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(system::widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(SystemFolders, EachIsWhatTheSystemReports) {
  const path::SystemFolders folders = read_system_folders();
  // The profile, local and roaming application data, as the environment names them too.
  EXPECT_EQ(folders.home, environment(L"USERPROFILE"));
  EXPECT_EQ(folders.cache, environment(L"LOCALAPPDATA"));
  EXPECT_EQ(folders.data, environment(L"LOCALAPPDATA"));
  EXPECT_EQ(folders.config, environment(L"APPDATA"));
  EXPECT_NE(folders.cache, folders.config);
  // The temporary folder without the separator GetTempPathW ends with.
  EXPECT_EQ(folders.temp, environment(L"TEMP"));
  EXPECT_EQ(folders.runtime, folders.temp);
  for (const std::string& folder : {folders.home, folders.cache, folders.config, folders.temp}) {
    EXPECT_TRUE(is_folder(folder)) << folder;
  }

  // The folder holding this test program.
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::string program = system::narrow({module, length});
  ASSERT_TRUE(folders.executable);
  EXPECT_EQ(*folders.executable + "\\win32_services_test.exe", program);

  // The user's own folders, each beneath the profile; the public one is shared by all users.
  struct Case {
    const char* name;
    const std::optional<std::string>& folder;
    const char* last;
  };
  for (const Case& c :
       {Case{"desktop", folders.desktop, "\\Desktop"},
        Case{"documents", folders.documents, "\\Documents"},
        Case{"downloads", folders.downloads, "\\Downloads"},
        Case{"music", folders.music, "\\Music"}, Case{"pictures", folders.pictures, "\\Pictures"},
        Case{"videos", folders.videos, "\\Videos"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.folder);
    EXPECT_EQ(*c.folder, folders.home + c.last);
  }
  ASSERT_TRUE(folders.templates);
  EXPECT_EQ(folders.templates->rfind(folders.config + "\\", 0), 0u) << *folders.templates;
  ASSERT_TRUE(folders.public_share);
  EXPECT_EQ(*folders.public_share, environment(L"PUBLIC"));
}

TEST(SystemFolders, TheWorkingDirectoryInUtf8) {
  wchar_t earlier[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, earlier), 0u);
  // "Fächer ñ €" beneath the temporary folder.
  const std::wstring name = L"F\u00e4cher \u00f1 \u20ac";
  const std::string temp = read_system_folders().temp;
  const std::wstring folder = system::widen(temp) + L"\\" + name;
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  const std::string current = read_system_folders().current;
  SetCurrentDirectoryW(earlier);
  RemoveDirectoryW(folder.c_str());
  EXPECT_EQ(current, temp +
                         "\\F\xC3\xA4"
                         "cher \xC3\xB1 \xE2\x82\xAC");
}

}  // namespace
}  // namespace tavrel::shell::win32
