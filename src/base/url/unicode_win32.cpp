// Windows has no ICU that a program may link: the system's own conversion and character types
// stand in. IdnToAscii follows IDNA 2008 with the system's mapping, not UTS #46, so a few
// international domain names come out differently from the ICU build; the character types
// approximate ID_Start (letters) and ID_Continue (letters, digits, combining marks).
#include <windows.h>

#include "base/system/wide_text.h"
#include "base/url/unicode.h"

namespace tavrel::url {

namespace {

WORD character_types(char32_t cp, DWORD info_type) {
  wchar_t units[2];
  int count = 1;
  if (cp >= 0x10000) {
    units[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<wchar_t>(cp);
  }
  WORD types[2] = {};
  if (!GetStringTypeW(info_type, units, count, types)) return 0;
  return types[0];
}

}  // namespace

Result<void> unicode_to_ascii(std::string_view domain, std::string& out) {
  const std::wstring wide = system::widen(domain);
  const int size = static_cast<int>(wide.size());
  const int length = IdnToAscii(IDN_ALLOW_UNASSIGNED, wide.data(), size, nullptr, 0);
  if (length <= 0) return make_error("invalid domain");
  std::wstring ascii(static_cast<std::size_t>(length), L'\0');
  if (IdnToAscii(IDN_ALLOW_UNASSIGNED, wide.data(), size, ascii.data(), length) <= 0) {
    return make_error("invalid domain");
  }
  // Domain to ASCII lower-cases; the system leaves ASCII letters as they came.
  for (wchar_t c : ascii) {
    out.push_back(c >= L'A' && c <= L'Z' ? static_cast<char>(c - L'A' + 'a')
                                         : static_cast<char>(c));
  }
  return {};
}

bool has_id_start(char32_t cp) {
  return (character_types(cp, CT_CTYPE1) & C1_ALPHA) != 0;
}

bool has_id_continue(char32_t cp) {
  if ((character_types(cp, CT_CTYPE1) & (C1_ALPHA | C1_DIGIT)) != 0) return true;
  return (character_types(cp, CT_CTYPE3) & C3_NONSPACING) != 0;
}

}  // namespace tavrel::url
