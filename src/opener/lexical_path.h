#pragma once
// Absolute paths by the lexical rule: a relative path is joined to the current directory, and
// "." and ".." are resolved as text. Links are never looked at, so "/a/link/.." is "/a".

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::opener {

// `path` with "." and ".." resolved and repeated or trailing slashes dropped; ".." at the root
// stays at the root. `path` must begin with "/".
std::string normalize_absolute(std::string_view path);

// Fails with the system's error when the current directory cannot be read.
Result<std::string> make_absolute(std::string_view path);

// The folder that holds a normalised absolute path, or nothing for "/".
std::optional<std::string> parent_folder(std::string_view normalized);

}  // namespace tavrel::opener
