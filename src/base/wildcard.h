#pragma once
// Shell-style wildcard patterns over whole strings: "?" one character, "*" any run (including "/"),
// "[...]" a set with ranges, "[!...]" its complement; every other character is literal.
// Case-sensitive. Compiled once, matched many times.
//
// The text is read as a sequence of characters: each valid UTF-8 encoded code point is one
// character, and each byte that is not part of one is a character of its own. "?" and a set consume
// exactly one such character; no normalisation or case folding happens.
//
// A set is "[" followed by an optional "!" (complement), the members and "]". A "]" right after
// "[" or "[!" is a member, not the end; "a-z" is a range of code points, and "-" first or last is a
// member. A "[" without a closing "]" is a literal "[", as POSIX fnmatch treats it.
//
// Matching takes time proportional to text length times pattern length at worst; there is no
// exponential backtracking.

#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

struct WildcardOptions {
  // When true, a "." at the start of the string or right after "/" must be matched by a literal
  // "." in the pattern, never by "?", "*" or a set.
  bool require_literal_leading_dot = false;
  // When true, "*" and "?" and sets never match "/" (path-component matching).
  bool require_literal_separator = false;
};

class Wildcard {
 public:
  explicit Wildcard(std::string_view pattern, WildcardOptions options = {});
  // Out of line because Token is complete only in wildcard.cpp.
  ~Wildcard();
  Wildcard(const Wildcard& other);
  Wildcard& operator=(const Wildcard& other);
  Wildcard(Wildcard&& other) noexcept;
  Wildcard& operator=(Wildcard&& other) noexcept;

  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

  struct Token;  // compiled form; defined in wildcard.cpp

 private:
  std::string pattern_;
  WildcardOptions options_;
  std::vector<Token> tokens_;
};

}  // namespace tavrel
