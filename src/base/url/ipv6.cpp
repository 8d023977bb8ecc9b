/*
 * Converts between the text of an IPv6 address and its eight 16-bit pieces. parse_ipv6 stores
 * pieces from the left as it meets them, remembers where "::" stood, and only at the end moves the
 * pieces after it to the right edge. append_ipv6 does the reverse and picks the zero run to
 * shorten before it writes anything.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/url/ip_address.h"
#include "base/url/percent_encode.h"

namespace tavrel::url {

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The gap itself takes one piece, which stays zero, so compress is the index of the first
    // piece after it.
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex_digit(static_cast<unsigned char>(at(p)))) {
      value = value * 16 + hex_digit_value(static_cast<unsigned char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits were read as hexadecimal, so go back and read them again as decimal.
      p -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A second digit after a leading 0 is refused, so "01" fails while "0" passes.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share a piece: 1 and then 2 give 0x0102, which is why piece_index
        // moves on after the second and fourth.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon must be followed by something, so "1:2:" fails; for "1::" the second colon
      // is still there and the loop top handles it.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // For "1::2:3" the pieces are 1,0,2,3 with compress 2 and piece_index 4, so two swaps, from
    // the right, move 3 to index 7 and 2 to index 6 and leave zeros between.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
  // The first longest run of at least two zero pieces becomes "::".
  int compress = -1;
  // Starting at 1 with a strict comparison skips lone zero pieces and keeps the first of equally
  // long runs.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0)
      ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('[');
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      // After a non-zero piece its own ":" is already written, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    const std::uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 15;
      // Leading zeros are dropped, but the last digit is written regardless, so a zero piece gives
      // "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

}  // namespace tavrel::url
