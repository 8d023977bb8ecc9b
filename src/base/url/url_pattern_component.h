#pragma once
// One compiled component of a URL pattern: its normalised pattern string, its group names and
// its matcher.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url/url_pattern_matcher.h"
#include "base/url/url_pattern_parts.h"

namespace tavrel::url::pattern {

struct Component {
  std::string pattern_string;
  std::vector<std::string> group_names;
  bool has_regexp_groups = false;
  ComponentMatcher matcher;
};

Result<Component> compile_component(std::string_view input, EncodingCallback encode,
                                    const Options& options);

// Whether the protocol component matches any special scheme.
bool matches_special_scheme(const Component& protocol);

// The encoding callbacks, one per component kind.
Result<std::string> encode_protocol(std::string_view value);
Result<std::string> encode_username(std::string_view value);
Result<std::string> encode_password(std::string_view value);
Result<std::string> encode_hostname(std::string_view value);
Result<std::string> encode_ipv6_hostname(std::string_view value);
Result<std::string> encode_port(std::string_view value);
Result<std::string> encode_pathname(std::string_view value);
Result<std::string> encode_opaque_pathname(std::string_view value);
Result<std::string> encode_search(std::string_view value);
Result<std::string> encode_hash(std::string_view value);

}  // namespace tavrel::url::pattern
