#pragma once
// Windows path texts taken apart by their components, for grouping the items of reveal_items by
// folder. Portable, so that it can be tested anywhere; only the Windows backend has such paths.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::opener {

// "\\?\..." : the system takes the rest as it is, without resolving "." or "..".
bool is_verbatim(std::u16string_view path);
// Only a drive letter and a colon, as in "C:".
bool is_drive_only(std::u16string_view path);

// `path` without its last name and the separators before it, or nothing when no name is left
// (a drive root such as "C:\", a drive alone, a share root "\\server\share\").
std::optional<std::u16string> windows_parent(std::u16string_view path);

// A text equal for two paths exactly when their components are: separators repeated or at the
// end, and "." names, do not count (nor "/" in place of "\" outside the verbatim form).
std::u16string component_key(std::u16string_view path);

}  // namespace tavrel::opener
