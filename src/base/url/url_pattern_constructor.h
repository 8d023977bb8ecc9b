#pragma once
// Splits a pattern written as one URL-like string into its component patterns.

#include <string_view>

#include "base/result.h"
#include "base/url/url_pattern.h"

namespace tavrel::url::pattern {

Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace tavrel::url::pattern
