#pragma once
// The host parser: domains (through UTS #46), IPv4 and IPv6 addresses, and opaque hosts.

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url/url.h"

namespace tavrel::url {

// Parses `input` as the host of a special URL, or as an opaque host when `is_opaque`, and writes
// the serialised host to `out` (which it clears first).
Result<HostType> parse_host(std::string_view input, bool is_opaque, std::string& out);

// The standard's "domain to ASCII" (not strict), including the forbidden domain code point check.
Result<void> append_domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace tavrel::url
