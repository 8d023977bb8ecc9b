#pragma once
// Shell-style wildcard patterns over whole strings: "?" one character, "*" any run (including "/"),
// "[...]" a set with ranges, "[!...]" its complement; every other character is literal.
// Case-sensitive. Compiled once, matched many times.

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
  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

  struct Token;  // compiled form; defined in wildcard.cpp

 private:
  std::string pattern_;
  WildcardOptions options_;
  std::vector<Token> tokens_;
};

}  // namespace tavrel
