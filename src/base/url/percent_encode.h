#pragma once
// Percent-encode sets and percent-encoding over UTF-8 bytes. Every byte of a non-ASCII code
// point is above U+007E and so in every set, which lets the parser encode byte by byte.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::url {

class ByteSet {
 public:
  constexpr bool contains(unsigned char c) const { return members_[c]; }
  constexpr ByteSet with(std::string_view extra) const {
    ByteSet out = *this;
    for (char c : extra)
      out.add(static_cast<unsigned char>(c));
    return out;
  }
  static constexpr ByteSet c0_control() {
    ByteSet out;
    for (unsigned c = 0; c < 256; ++c) {
      if (c < 0x20 || c > 0x7E) out.add(static_cast<unsigned char>(c));
    }
    return out;
  }

 private:
  constexpr void add(unsigned char c) { members_[c] = true; }
  // A byte per member rather than a bit: the parser's scanning loops test one byte per input byte.
  std::array<bool, 256> members_{};
};

inline constexpr ByteSet kC0ControlSet = ByteSet::c0_control();
inline constexpr ByteSet kFragmentSet = kC0ControlSet.with(" \"<>`");
inline constexpr ByteSet kQuerySet = kC0ControlSet.with(" \"#<>");
inline constexpr ByteSet kSpecialQuerySet = kQuerySet.with("'");
inline constexpr ByteSet kPathSet = kQuerySet.with("?^`{}");
inline constexpr ByteSet kUserinfoSet = kPathSet.with("/:;=@[\\]|");
inline constexpr ByteSet kComponentSet = kUserinfoSet.with("$%&+,");

// Appends `in` to `out`, each byte in `set` written as "%XX".
void append_percent_encoded(std::string& out, std::string_view in, const ByteSet& set);
inline void append_percent_encoded(std::string& out, unsigned char c, const ByteSet& set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (set.contains(c)) {
    const char encoded[3] = {'%', kHex[c >> 4], kHex[c & 15]};
    out.append(encoded, 3);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

// The standard's percent-decode on bytes: "%XX" with two hex digits becomes one byte.
std::string percent_decode(std::string_view in);

inline constexpr bool is_ascii_hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
// The value of an ASCII hex digit (one that is_ascii_hex_digit accepts).
inline constexpr unsigned hex_digit_value(unsigned char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}
inline constexpr bool is_ascii_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
inline constexpr bool is_ascii_alpha(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}

}  // namespace tavrel::url
