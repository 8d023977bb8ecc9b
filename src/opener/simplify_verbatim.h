#pragma once
// Windows paths in the verbatim drive form ("\\?\C:\...") shortened to the plain drive form
// ("C:\...") when both name the same file. Portable, so that it can be tested anywhere; only a
// Windows backend has paths of this kind.

#include <string>
#include <string_view>

namespace tavrel::opener {

// `path` without its "\\?\" when, after it, come a drive letter, a colon, a root and plain names
// only: no "." or "..", no empty name, every name at most 255 UTF-16 code units, no control
// character or any of <>:"/\|?*, no trailing space or dot, no reserved device name (AUX, NUL,
// PRN, CON, COM1-COM9, LPT1-LPT9 in any letter case, with or without an extension); and the
// plain path at most 260 code units long. Any other path comes back unchanged.
std::u16string simplify_verbatim(std::u16string_view path);

}  // namespace tavrel::opener
