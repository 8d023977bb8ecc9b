#pragma once
// The link opener's system calls on Windows: opening a URL, file or folder with the user's
// programs, and showing files selected in Explorer.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/platform/desktop.h"

namespace tavrel::shell::win32 {

inline constexpr char kWideNulText[] = "strings passed to WinAPI cannot contain NULs";

// The desktop that the opener extension calls: launch starts the program with ShellExecuteExW
// and the argument quoted as one; open_default hands a URL or file to its default action;
// open_folder opens the folder in Explorer (SHOpenFolderAndSelectItems on its full path, the
// "explore" verb when that fails); show_items opens the folder with the items selected.
std::unique_ptr<platform::Desktop> make_desktop();

// A named program (other than "inAppBrowser") is started with the target as its one argument;
// otherwise an existing folder is opened in Explorer (falling back to the "explore" verb) and
// anything else goes to the system's default action for it.
Result<void> open_target(const std::string& target, const std::optional<std::string>& program);

// Every path normalised (full-path rule, verbatim form shortened) and required to exist, then
// grouped by folder; each folder is opened with its items selected.
Result<void> reveal_items(const std::vector<std::string>& paths);

// One path of reveal_items made ready for the shell, in UTF-8.
Result<std::string> normalize_reveal_path(const std::string& path);

}  // namespace tavrel::shell::win32
