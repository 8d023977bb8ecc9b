/*
 * Opens targets and shows files in Explorer through the Windows shell, reporting failures as
 * Result errors. UTF-8 text coming in is checked for NULs and widened before it reaches a shell
 * call. open_target picks between a named program, Explorer and the default action, and acts
 * through a Win32Desktop of its own. reveal_items first normalises its paths, then groups them by
 * parent folder, and last hands each group to show_group, which Win32Desktop::show_items uses too.
 * Nothing is kept in file-level variables between calls.
 */
#include "shell/platform/win32/opener_calls.h"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <map>
#include <memory>
#include <string_view>

#include "base/system/system.h"
#include "base/system/wide_text.h"
#include "opener/opener_error.h"
#include "opener/simplify_verbatim.h"
#include "opener/windows_path.h"

namespace tavrel::shell::win32 {

namespace {

constexpr std::string_view kInAppBrowser = "inAppBrowser";

// The two conversions below copy unit by unit, which keeps UTF-16 text intact only while both
// character types have the same width.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::u16string to_u16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

std::wstring to_wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

// The system calls here take NUL-terminated strings, so "a\0b" would act on "a" alone; callers
// refuse such text instead.
bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// To be called straight after the failing call, since a later system call may overwrite the
// thread's last error.
Error last_system_error() {
  return make_error(system::describe_error(static_cast<system::ErrorCode>(GetLastError())));
}

// ShellExecuteExW with no owner window, no mask flags, no working directory, shown normally.
Result<void> shell_execute(const wchar_t* verb, const std::wstring& file,
                           const std::wstring* parameters) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = 0;
  info.hwnd = nullptr;
  // A null verb asks for the default action of the file type or URL scheme.
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.lpParameters = parameters != nullptr ? parameters->c_str() : nullptr;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return last_system_error();
  return {};
}

// The target as one argument of a command line: quotes doubled backslashes before them, as the
// system's own parser reads them back.
std::wstring quote_argument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  // Counts the backslashes not yet written, because how many to write depends on the character
  // after them.
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3: two read back as the backslash, the
    // third escapes the quote. Before other characters the count stays as it is.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// Asks for the size first, then fills the buffer. The first result counts the terminating NUL and
// the second does not: C:\a gives 5, then 4, and the resize drops the spare character.
Result<std::wstring> full_path_name(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return last_system_error();
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return last_system_error();
  full.resize(length);
  return full;
}

// An item list that frees itself.
class ItemList {
 public:
  explicit ItemList(const std::wstring& path) : list_(ILCreateFromPathW(path.c_str())) {}
  ~ItemList() {
    if (list_ != nullptr) ILFree(list_);
  }
  // Moving empties the source, so the list is freed once when a vector of these grows.
  ItemList(ItemList&& other) noexcept : list_(other.list_) { other.list_ = nullptr; }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ItemList& operator=(ItemList&&) = delete;

  PIDLIST_ABSOLUTE get() const { return list_; }

 private:
  PIDLIST_ABSOLUTE list_;
};

// Answers false on failure rather than an error, which lets open_folder fall back to the "explore"
// verb.
bool open_folder_in_explorer(const std::wstring& target) {
  auto full = full_path_name(target);
  if (!full) return false;
  const std::wstring folder = to_wide(opener::simplify_verbatim(to_u16(*full)));
  // An apartment-threaded thread, or one already initialised in its own mode, keeps it.
  static_cast<void>(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  const ItemList list(folder);
  if (list.get() == nullptr) return false;
  // The folder's own list is passed as the one item too. With a count of zero the call would open
  // the parent folder and select this one in it.
  PCUITEMID_CHILD items[] = {reinterpret_cast<PCUITEMID_CHILD>(list.get())};
  return SHOpenFolderAndSelectItems(list.get(), 1, items, 0) == S_OK;
}

Error not_an_item_list(const std::wstring& path) {
  return make_error("Failed to convert path '" + system::narrow(path) + "' to ITEMIDLIST");
}

// One folder opened with its items selected.
Result<void> show_group(const std::wstring& folder, const std::vector<std::wstring>& items) {
  static_cast<void>(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  const ItemList folder_list(folder);
  if (folder_list.get() == nullptr) return not_an_item_list(folder);
  // `lists` owns the memory and `selected` only borrows it. Growth of `lists` moves the owners but
  // not the item lists themselves, so pointers taken earlier stay valid until the function
  // returns.
  std::vector<ItemList> lists;
  std::vector<PCUITEMID_CHILD> selected;
  for (const std::wstring& item : items) {
    lists.emplace_back(item);
    if (lists.back().get() == nullptr) return not_an_item_list(item);
    selected.push_back(reinterpret_cast<PCUITEMID_CHILD>(lists.back().get()));
  }
  // A folder that cannot be shown is passed over; the other groups are still shown.
  static_cast<void>(SHOpenFolderAndSelectItems(
      folder_list.get(), static_cast<UINT>(selected.size()), selected.data(), 0));
  return {};
}

// The Windows desktop: every call refuses a NUL before the system sees the text.
class Win32Desktop final : public platform::Desktop {
 public:
  Result<void> launch(const std::string& program, const std::string& argument) override {
    if (has_nul(program) || has_nul(argument)) return make_error(kWideNulText);
    // Only the argument needs quoting, since the program travels in a field of its own.
    const std::wstring parameters = quote_argument(system::widen(argument));
    return shell_execute(nullptr, system::widen(program), &parameters);
  }
  Result<void> open_default(const std::string& uri_or_path) override {
    if (has_nul(uri_or_path)) return make_error(kWideNulText);
    return shell_execute(nullptr, system::widen(uri_or_path), nullptr);
  }
  Result<void> open_folder(const std::string& directory) override {
    if (has_nul(directory)) return make_error(kWideNulText);
    const std::wstring wide = system::widen(directory);
    if (open_folder_in_explorer(wide)) return {};
    return shell_execute(L"explore", wide, nullptr);
  }
  Result<void> show_items(const std::string& folder,
                          const std::vector<std::string>& items) override {
    std::vector<std::wstring> wide_items;
    for (const std::string& item : items) {
      if (has_nul(item)) return make_error(kWideNulText);
      wide_items.push_back(system::widen(item));
    }
    if (has_nul(folder)) return make_error(kWideNulText);
    return show_group(system::widen(folder), wide_items);
  }
};

}  // namespace

std::unique_ptr<platform::Desktop> make_desktop() {
  return std::make_unique<Win32Desktop>();
}

Result<void> open_target(const std::string& target, const std::optional<std::string>& program) {
  // Checked here as well as in the desktop's methods, because query_file sees the target before
  // they do.
  if (has_nul(target) || (program && has_nul(*program))) {
    return make_error(kWideNulText);
  }
  Win32Desktop desktop;
  // The name "inAppBrowser" is treated as if no program had been given.
  if (program && *program != kInAppBrowser) return desktop.launch(*program, target);
  system::FileKind kind{};
  // A target that cannot be queried as a file, such as a URL, falls through to the default action.
  if (system::query_file(target, kind) == 0 && kind == system::FileKind::Directory) {
    return desktop.open_folder(target);
  }
  return desktop.open_default(target);
}

Result<std::string> normalize_reveal_path(const std::string& path) {
  std::u16string item = opener::simplify_verbatim(to_u16(system::widen(path)));
  if (item.empty()) return make_error(std::string(opener::kEmptyPathText));
  // The verbatim form and a drive alone are taken as they are; a NUL would end either early.
  if (item.find(u'\0') != std::u16string::npos) return make_error(kWideNulText);
  // GetFullPathNameW would turn a bare "C:" into the current directory of that drive.
  if (!opener::is_verbatim(item) && !opener::is_drive_only(item)) {
    auto full = full_path_name(to_wide(item));
    if (!full) return full.error();
    item = to_u16(*full);
  }
  const std::string normalized = system::narrow(to_wide(item));
  system::FileKind kind{};
  // Existence is tested on the final form, the one the caller gets back.
  if (system::query_file(normalized, kind) != 0) {
    return make_error(std::string(opener::kMissingPathText));
  }
  return normalized;
}

Result<void> reveal_items(const std::vector<std::string>& paths) {
  struct Group {
    std::wstring folder;
    std::vector<std::wstring> items;
  };
  // All paths are normalised before a folder is opened, so one bad path fails the call with
  // nothing shown.
  std::vector<std::wstring> items;
  for (const std::string& path : paths) {
    auto item = normalize_reveal_path(path);
    if (!item) return item.error();
    items.push_back(system::widen(*item));
  }
  if (items.empty()) return {};

  std::vector<Group> groups;
  // Maps a folder's key to its index in `groups`, which keeps the folders in order of first
  // appearance.
  std::map<std::u16string, std::size_t> group_of_folder;
  for (std::wstring& item : items) {
    auto folder = opener::windows_parent(to_u16(item));
    if (!folder) return opener::missing_parent(system::narrow(item));
    // The size is the index a new group will get; a known key keeps its old one. Items from
    // folders A, B, A get 0, 1, 0, so A holds the first and third.
    auto [it, added] = group_of_folder.try_emplace(opener::component_key(*folder), groups.size());
    if (added) groups.push_back(Group{to_wide(*folder), {}});
    // The item is moved only after its parent has been taken and the error text can no longer need
    // it.
    groups[it->second].items.push_back(std::move(item));
  }

  for (const Group& group : groups) {
    // The first error ends the loop; groups handled before it stay shown.
    if (auto shown = show_group(group.folder, group.items); !shown) return shown;
  }
  return {};
}

}  // namespace tavrel::shell::win32
