#pragma once
// UTF-8 and UTF-16 text at the edge of the Windows interface, which speaks UTF-16.

#include <string>
#include <string_view>

namespace tavrel::system {

// Ill-formed UTF-8 becomes U+FFFD, as the system converts it.
std::wstring widen(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

}  // namespace tavrel::system
