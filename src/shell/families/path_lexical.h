#pragma once
// Lexical operations on POSIX paths: only the text is looked at, never the file system. A leading
// "//" counts as "/", and "." and ".." are resolved by the text alone (symbolic links are not
// followed).

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::shell::path {

// The last component, trailing slashes ignored: "a/b/" -> "b", "/" -> "/", "" -> "". A given
// `suffix` is removed from the result when the result ends with it and is longer than it.
std::string basename(std::string_view path, std::string_view suffix = {});

// Everything before the last component: "a/b" -> "a", "a//b" -> "a", "a/" -> ".", "/a" -> "/",
// "/" -> "/", "" -> ".", ".." -> ".".
std::string dirname(std::string_view path);

// The last component's extension with its dot: "a.tar.gz" -> ".gz", "a." -> "."; empty when the
// component has no dot except a leading one: "a", ".bashrc", "..", "" -> "".
std::string extname(std::string_view path);

bool is_absolute(std::string_view path);

// Collapses repeated slashes and resolves "." and ".." lexically, keeping a trailing slash:
// "a//b/../c/" -> "a/c/", "/.." -> "/", "../a" -> "../a", "" -> ".".
std::string normalize(std::string_view path);

// The non-empty parts joined with "/" and normalized; "." when every part is empty.
std::string join(const std::vector<std::string>& parts);

// An absolute path: the parts taken from the right until one is absolute, on top of `base` (an
// absolute directory) when none is; normalized, without a trailing slash.
std::string resolve(const std::vector<std::string>& parts, std::string_view base);

}  // namespace tavrel::shell::path
