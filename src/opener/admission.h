#pragma once
// Whether the opener's scopes let a request open a URL or a path.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "opener/scope_entry.h"

namespace tavrel::opener {

// Refused when a deny entry matches; otherwise admitted when an allow entry matches. A URL entry
// matches when its wildcard matches the whole text exactly as sent and its program rule admits
// `program`; path entries never match a URL.
bool admit_url(const OpenerScope& scope, std::string_view url,
               const std::optional<std::string>& program);

// Path entries form a file-system scope: the requested path, made absolute by the lexical rule,
// must match an allow pattern and no deny pattern, and some allow path entry (not necessarily the
// one that matched) must admit `program`. Patterns are wildcards over whole absolute paths ("*"
// and "?" also match "/"); with `require_literal_leading_dot` a "." that begins a file name must
// be written in the pattern. The scope cannot be built from a pattern that is not absolute.
Result<bool> admit_path(const OpenerScope& scope, std::string_view path,
                        const std::optional<std::string>& program,
                        bool require_literal_leading_dot);

}  // namespace tavrel::opener
