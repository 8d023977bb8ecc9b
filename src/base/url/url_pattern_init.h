#pragma once
// Completes an init record against its base URL, and canonicalises it when it describes a URL
// to match rather than a pattern.

#include "base/result.h"
#include "base/url/url_pattern.h"

namespace tavrel::url::pattern {

enum class InitType { Pattern, Url };

// `result` holds the starting value of each component (nullopt: absent).
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    UrlPatternInit result);

}  // namespace tavrel::url::pattern
