#pragma once
// Showing files selected in their folders in the file manager.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/platform/desktop.h"

namespace tavrel::opener {

// The items of one folder, in the order given, duplicates kept.
struct RevealGroup {
  std::string folder;
  std::vector<std::string> items;
};

// One path made ready for the file manager: refused when empty or holding a NUL, made absolute
// by the lexical rule, and required to exist (links followed).
Result<std::string> normalize_reveal_path(std::string_view path);

// Every path normalised and grouped by its folder, groups in the order their first item came.
// The first failure, or a path without a parent ("/"), fails the whole list.
Result<std::vector<RevealGroup>> plan_reveal(const std::vector<std::string>& paths);

// Plans the whole list first, so that nothing is shown when any path is refused; then shows the
// groups one by one and stops at the first that fails (folders already shown stay open).
Result<void> reveal_items(shell::platform::Desktop& desktop, const std::vector<std::string>& paths);

}  // namespace tavrel::opener
