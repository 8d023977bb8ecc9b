#pragma once
// The Unicode data that the URL facilities need, from the system's Unicode library.

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::url {

// Appends the ASCII form of a domain of valid UTF-8 to `out` (domain to ASCII, with CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off), or fails leaving `out` as it was.
Result<void> unicode_to_ascii(std::string_view domain, std::string& out);

// The Unicode properties ID_Start and ID_Continue of one code point.
bool has_id_start(char32_t cp);
bool has_id_continue(char32_t cp);

}  // namespace tavrel::url
