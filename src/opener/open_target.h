#pragma once
// Handing a URL or a path to the user's programs.

#include <optional>
#include <string>

#include "base/result.h"
#include "shell/platform/desktop.h"

namespace tavrel::opener {

// A named program other than "inAppBrowser" is started with `target` as its one argument.
// Otherwise an existing directory (links followed) is opened in the file manager by its lexical
// absolute path, a text that starts with a URI scheme goes to the default handler for that scheme,
// and any other text is taken as a path and goes, made absolute, to the default handler for the
// file's type. Text holding a NUL is refused before anything is asked of the system.
Result<void> open_target(shell::platform::Desktop& desktop, const std::string& target,
                         const std::optional<std::string>& program);

// Whether `text` begins with a URI scheme: a letter, then letters, digits, "+", "-" or ".", then
// ":".
bool has_uri_scheme(std::string_view text);

}  // namespace tavrel::opener
