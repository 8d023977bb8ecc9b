/*
 * Recognises, reads and writes dotted IPv4 hosts. ends_in_a_number tells whether a domain has to
 * be read as an address; parse_ipv4 splits the text at its dots, has parse_ipv4_number convert
 * each part and packs the results into 32 bits. append_ipv4 turns such a value back into four
 * decimal parts.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url/ip_address.h"
#include "base/url/percent_encode.h"

namespace tavrel::url {

namespace {

// One part of an IPv4 address; values beyond 32 bits saturate, which is failure for the caller.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] | 0x20) == 'x') {
    input.remove_prefix(2);
    // "0x" alone leaves no digits, so the loop below is skipped and the part counts as 0.
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit;
    if (is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = (c | 0x20) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    value = value * radix + digit;
    // Clamping to 2^32 keeps the next multiplication within 64 bits however long the input is, and
    // 2^32 still fails every limit in parse_ipv4.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last)
    all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
  // Digits alone are enough: "08" answers true here, though parse_ipv4_number refuses 8 as an
  // octal digit.
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::uint64_t numbers[4];
  std::size_t count = 0;
  while (true) {
    const std::size_t dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    // Checked before the store, so a fifth part cannot write past numbers[3].
    if (count == 4) return std::nullopt;
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last part fills all the bytes that the earlier parts leave: with three parts the limit is
  // 1 << 16, so "192.168.257" becomes 192.168.1.1.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i)
    address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
}

}  // namespace tavrel::url
