#include "opener/simplify_verbatim.h"

#include <array>

namespace tavrel::opener {

namespace {

constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxPath = 260;
constexpr std::u16string_view kVerbatimPrefix = u"\\\\?\\";

bool is_ascii_letter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t ascii_upper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - (u'a' - u'A') : c;
}

bool is_forbidden(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' || c == u'\\' ||
         c == u'|' || c == u'?' || c == u'*';
}

bool equals_ignoring_case(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_upper(text[i]) != upper[i]) return false;
  }
  return true;
}

// A device name stays reserved with an extension ("NUL.txt") and with spaces before the dot.
bool is_reserved(std::u16string_view name) {
  std::u16string_view stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ')
    stem.remove_suffix(1);
  static constexpr std::array<std::u16string_view, 4> kPlain = {u"AUX", u"NUL", u"PRN", u"CON"};
  for (std::u16string_view device : kPlain) {
    if (equals_ignoring_case(stem, device)) return true;
  }
  if (stem.size() == 4 && stem[3] >= u'1' && stem[3] <= u'9') {
    std::u16string_view base = stem.substr(0, 3);
    return equals_ignoring_case(base, u"COM") || equals_ignoring_case(base, u"LPT");
  }
  return false;
}

bool is_plain_name(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxName || name == u"." || name == u"..") return false;
  if (name.back() == u' ' || name.back() == u'.') return false;
  for (char16_t c : name) {
    if (is_forbidden(c)) return false;
  }
  return !is_reserved(name);
}

}  // namespace

std::u16string simplify_verbatim(std::u16string_view path) {
  std::u16string unchanged(path);
  if (!path.starts_with(kVerbatimPrefix)) return unchanged;
  std::u16string_view plain = path.substr(kVerbatimPrefix.size());
  if (plain.size() > kMaxPath || plain.size() < 3 || !is_ascii_letter(plain[0]) ||
      plain[1] != u':' || plain[2] != u'\\') {
    return unchanged;
  }
  std::u16string_view rest = plain.substr(3);
  while (!rest.empty()) {
    std::size_t end = rest.find(u'\\');
    if (!is_plain_name(rest.substr(0, end))) return unchanged;
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
    if (rest.empty()) return unchanged;  // a trailing separator leaves an empty name
  }
  return std::u16string(plain);
}

}  // namespace tavrel::opener
