#pragma once
// Building an OriginPattern from the string a capability lists.

#include <string_view>

#include "base/result.h"
#include "policy/types.h"

namespace tavrel::policy {

// Parses `text` as a URL pattern constructor string, then widens the path ("", "/"), the query
// ("") and the fragment ("") to the wildcard "*", so that a pattern written as a scheme and a host
// matches every page on that host. Compiled once here; matching never re-parses.
Result<OriginPattern> make_origin_pattern(std::string_view text);

}  // namespace tavrel::policy
