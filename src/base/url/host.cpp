#include "base/url/host.h"

#include <array>
#include <string>
#include <string_view>

#include "base/url/ip_address.h"
#include "base/url/percent_encode.h"
#include "base/url/unicode.h"

namespace tavrel::url {

namespace {

constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

constexpr std::array<bool, 256> kForbiddenDomainCodePoints = [] {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    table[c] = is_forbidden_domain_code_point(static_cast<unsigned char>(c));
  }
  return table;
}();

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length;
    std::uint32_t min;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

Result<HostType> parse_opaque_host(std::string_view input, std::string& out) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return make_error("invalid host");
    }
  }
  append_percent_encoded(out, input, kC0ControlSet);
  return out.empty() ? HostType::Empty : HostType::Opaque;
}

}  // namespace

Result<void> append_domain_to_ascii(std::string_view domain, std::string& out) {
  const std::size_t start = out.size();
  if (is_ascii(domain)) {
    // UTS #46 only lowercases an ASCII domain when hyphens, STD3 rules and lengths go unchecked.
    out.append(domain);
    for (std::size_t i = start; i < out.size(); ++i)
      out[i] = ascii_lower(out[i]);
  } else {
    auto converted = is_valid_utf8(domain) ? unicode_to_ascii(domain, out)
                                           : Result<void>(make_error("invalid domain"));
    if (!converted) return converted;
  }
  if (out.size() == start) return make_error("invalid domain");
  for (std::size_t i = start; i < out.size(); ++i) {
    if (kForbiddenDomainCodePoints[static_cast<unsigned char>(out[i])]) {
      out.resize(start);
      return make_error("invalid domain");
    }
  }
  return {};
}

Result<HostType> parse_host(std::string_view input, bool is_opaque, std::string& out) {
  out.clear();
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return make_error("invalid IPv6 address");
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return make_error("invalid IPv6 address");
    append_ipv6(out, *address);
    return HostType::IPv6;
  }
  if (is_opaque) return parse_opaque_host(input, out);
  if (input.empty()) return make_error("missing host");

  // The common host: ASCII without percent-escapes, lowercased and checked in one pass.
  out.resize(input.size());
  std::size_t i = 0;
  bool forbidden = false;
  for (; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (c >= 0x80 || c == '%') break;
    forbidden |= kForbiddenDomainCodePoints[c];
    out[i] = ascii_lower(static_cast<char>(c));
  }
  // Only the whole domain can be judged: normalisation may fold "<" and a combining mark into
  // one allowed code point.
  if (i == input.size() && forbidden) return make_error("invalid domain");
  if (i != input.size()) {
    out.clear();
    const Result<void> converted = input.find('%') == std::string_view::npos
                                       ? append_domain_to_ascii(input, out)
                                       : append_domain_to_ascii(percent_decode(input), out);
    if (!converted) return converted.error();
  }
  if (ends_in_a_number(out)) {
    const auto address = parse_ipv4(out);
    if (!address) return make_error("invalid IPv4 address");
    out.clear();
    append_ipv4(out, *address);
    return HostType::IPv4;
  }
  return HostType::Domain;
}

}  // namespace tavrel::url
