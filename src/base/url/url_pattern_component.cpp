/*
 * Compiles one component's pattern text into a Component and supplies an encoding callback for
 * each kind of component. The text is parsed into parts once, and that one list feeds the matcher,
 * the normalised pattern string and the group names, so the three agree on order and content. A
 * failure in parsing or in building the matcher is returned as the error, and no Component is
 * produced. The callbacks forward to the canonicalising functions.
 */
#include "base/url/url_pattern_component.h"

#include <array>

#include "base/url/canonicalize.h"

namespace tavrel::url::pattern {

Result<Component> compile_component(std::string_view input, EncodingCallback encode,
                                    const Options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return parts.error();
  auto matcher = ComponentMatcher::compile(parts.value(), options);
  if (!matcher) return matcher.error();
  Component component;
  component.pattern_string = generate_pattern_string(parts.value(), options);
  // Names are added in part order with FixedText left out, which is also how the matcher numbers
  // its groups, so group_names[i] names group i. Changing one side alone would attach captured
  // text to the wrong name.
  for (const Part& part : parts.value()) {
    if (part.type == PartType::FixedText) continue;
    component.group_names.push_back(part.name);
    if (part.type == PartType::Regexp) component.has_regexp_groups = true;
  }
  component.matcher = std::move(matcher.value());
  return component;
}

bool matches_special_scheme(const Component& protocol) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp",   "file", "http",
                                                               "https", "ws",   "wss"};
  // The pattern is run against the schemes rather than compared as text, so a protocol of
  // "http{s}?" counts as special because it matches "http".
  for (std::string_view scheme : kSpecial) {
    if (protocol.matcher.matches(scheme)) return true;
  }
  return false;
}

Result<std::string> encode_protocol(std::string_view value) {
  return canonicalize_protocol(value);
}
Result<std::string> encode_username(std::string_view value) {
  return canonicalize_username(value);
}
Result<std::string> encode_password(std::string_view value) {
  return canonicalize_password(value);
}
Result<std::string> encode_hostname(std::string_view value) {
  return canonicalize_hostname(value);
}
Result<std::string> encode_ipv6_hostname(std::string_view value) {
  return canonicalize_ipv6_hostname(value);
}
// A port piece is canonicalised without a scheme, so that no scheme's default port vanishes.
Result<std::string> encode_port(std::string_view value) {
  return canonicalize_port(value, "");
}
Result<std::string> encode_pathname(std::string_view value) {
  return canonicalize_pathname(value);
}
Result<std::string> encode_opaque_pathname(std::string_view value) {
  return canonicalize_opaque_pathname(value);
}
Result<std::string> encode_search(std::string_view value) {
  return canonicalize_search(value);
}
Result<std::string> encode_hash(std::string_view value) {
  return canonicalize_hash(value);
}

}  // namespace tavrel::url::pattern
