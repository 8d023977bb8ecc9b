#pragma once
// IPv4 and IPv6 host addresses: the standard's parsers and serialisers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last label of a domain is a number, so that the domain must parse as IPv4.
bool ends_in_a_number(std::string_view domain);
// Accepts the decimal, octal ("0" prefix) and hexadecimal ("0x" prefix) forms of one to four parts.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
void append_ipv4(std::string& out, std::uint32_t address);

// `input` is the text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Appends the address in brackets, the first longest run of two or more zero pieces compressed.
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace tavrel::url
