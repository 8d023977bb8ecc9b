#include "base/wildcard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tavrel {

struct Wildcard::Token {
  enum class Kind { Literal, AnyChar, Star, Set };
  struct Range {
    std::uint32_t first, last;
  };

  Kind kind = Kind::Literal;
  std::uint32_t value = 0;  // Literal: the character
  bool negated = false;     // Set: "[!...]"
  std::vector<Range> ranges;
};

namespace {

using Token = Wildcard::Token;

// Bytes that are not part of a valid UTF-8 sequence become values above the Unicode range, so
// that they never compare equal to a code point and still count as one character each.
constexpr std::uint32_t kStrayByteBase = 0x110000;

struct Char {
  std::uint32_t value;
  std::size_t length;
};

// Decodes the character at `pos` (which must be inside `s`), rejecting overlong forms, surrogates
// and values above U+10FFFF.
Char next_char(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  const Char stray{kStrayByteBase + b0, 1};
  if (b0 < 0x80) return {b0, 1};

  std::size_t length;
  std::uint32_t value, min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07u, min = 0x10000;
  } else {
    return stray;
  }
  if (s.size() - pos < length) return stray;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return stray;
    value = (value << 6) | (b & 0x3Fu);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return stray;
  return {value, length};
}

// Parses the set whose "[" is at `open`; returns false when no "]" closes it.
bool parse_set(std::string_view p, std::size_t open, Token& token, std::size_t& end) {
  std::size_t i = open + 1;
  token = Token{};
  token.kind = Token::Kind::Set;
  if (i < p.size() && p[i] == '!') {
    token.negated = true;
    ++i;
  }
  bool first = true;
  while (i < p.size()) {
    if (p[i] == ']' && !first) {
      end = i + 1;
      return true;
    }
    first = false;
    const Char lo = next_char(p, i);
    i += lo.length;
    // "a-z" is a range unless the "-" is the set's last member ("[a-]").
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      const Char hi = next_char(p, i + 1);
      i += 1 + hi.length;
      token.ranges.push_back({lo.value, hi.value});
    } else {
      token.ranges.push_back({lo.value, lo.value});
    }
  }
  return false;
}

std::vector<Token> compile(std::string_view p) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < p.size()) {
    Token token;
    if (p[i] == '*') {
      ++i;
      // A run of stars matches what one star matches.
      if (!tokens.empty() && tokens.back().kind == Token::Kind::Star) continue;
      token.kind = Token::Kind::Star;
    } else if (p[i] == '?') {
      ++i;
      token.kind = Token::Kind::AnyChar;
    } else if (std::size_t end; p[i] == '[' && parse_set(p, i, token, end)) {
      i = end;
    } else {
      const Char c = next_char(p, i);
      i += c.length;
      token = Token{};
      token.value = c.value;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

bool set_contains(const Token& set, std::uint32_t c) {
  bool found = false;
  for (const Token::Range& r : set.ranges) {
    if (r.first <= c && c <= r.last) {
      found = true;
      break;
    }
  }
  return found != set.negated;
}

class Matcher {
 public:
  Matcher(const std::vector<Token>& tokens, const WildcardOptions& options, std::string_view text)
      : tokens_(tokens), options_(options), text_(text) {}

  // Whether the token at `index` matches exactly the character `c` that starts at `pos`.
  bool token_matches(std::size_t index, std::size_t pos, Char c) const {
    const Token& token = tokens_[index];
    if (token.kind == Token::Kind::Literal) return token.value == c.value;
    if (!wildcard_may_take(pos, c)) return false;
    if (token.kind == Token::Kind::Set) return set_contains(token, c.value);
    return true;  // AnyChar or Star
  }

  // Whether "?", "*" or a set may stand for the character `c` at `pos`.
  bool wildcard_may_take(std::size_t pos, Char c) const {
    if (options_.require_literal_separator && c.value == '/') return false;
    if (options_.require_literal_leading_dot && c.value == '.' &&
        (pos == 0 || text_[pos - 1] == '/')) {
      return false;
    }
    return true;
  }

  // Greedy stars with one backtrack point: on a mismatch only the most recent star takes one
  // more character. A later star can absorb whatever an earlier star would have taken, so no
  // earlier choice ever needs revisiting.
  bool match_greedy() const {
    const std::size_t n = text_.size(), m = tokens_.size();
    std::size_t p = 0, t = 0;
    std::size_t star = m, star_t = 0;  // star == m: no star seen yet
    while (t < n) {
      if (p < m && tokens_[p].kind == Token::Kind::Star) {
        star = p++;
        star_t = t;
        continue;
      }
      const Char c = next_char(text_, t);
      if (p < m && token_matches(p, t, c)) {
        ++p;
        t += c.length;
        continue;
      }
      if (star == m) return false;
      const Char taken = next_char(text_, star_t);
      if (!wildcard_may_take(star_t, taken)) return false;
      star_t += taken.length;
      t = star_t;
      p = star + 1;
    }
    while (p < m && tokens_[p].kind == Token::Kind::Star)
      ++p;
    return p == m;
  }

  // Tracks every token position at once. Needed when a leading dot may follow "/" inside a
  // star's reach: a star stops at such a dot, yet an earlier star may pass it by letting a
  // literal "." of the pattern take it, so the single backtrack point is not enough.
  bool match_all_states() const {
    const std::size_t m = tokens_.size();
    std::vector<char> active(m + 1, 0), next(m + 1, 0);
    active[0] = 1;
    close_over_stars(active);
    for (std::size_t t = 0; t < text_.size();) {
      const Char c = next_char(text_, t);
      std::fill(next.begin(), next.end(), 0);
      bool any = false;
      for (std::size_t p = 0; p < m; ++p) {
        if (!active[p] || !token_matches(p, t, c)) continue;
        // A star that takes a character stays where it is; every other token moves on.
        next[tokens_[p].kind == Token::Kind::Star ? p : p + 1] = 1;
        any = true;
      }
      if (!any) return false;
      close_over_stars(next);
      std::swap(active, next);
      t += c.length;
    }
    return active[m] != 0;
  }

 private:
  // A star may also match nothing, so the token after an active star is active too.
  void close_over_stars(std::vector<char>& states) const {
    for (std::size_t p = 0; p < tokens_.size(); ++p) {
      if (states[p] && tokens_[p].kind == Token::Kind::Star) states[p + 1] = 1;
    }
  }

  const std::vector<Token>& tokens_;
  const WildcardOptions& options_;
  std::string_view text_;
};

// The greedy matcher is exact unless a leading dot after "/" can stop a star while the pattern
// still has a literal "." after some star that could take that dot instead.
bool needs_all_states(const std::vector<Token>& tokens, const WildcardOptions& options) {
  if (!options.require_literal_leading_dot || options.require_literal_separator) return false;
  bool seen_star = false;
  for (const Token& token : tokens) {
    if (token.kind == Token::Kind::Star) seen_star = true;
    if (seen_star && token.kind == Token::Kind::Literal && token.value == '.') return true;
  }
  return false;
}

}  // namespace

Wildcard::Wildcard(std::string_view pattern, WildcardOptions options)
    : pattern_(pattern), options_(options), tokens_(compile(pattern)) {}

Wildcard::~Wildcard() = default;
Wildcard::Wildcard(const Wildcard& other) = default;
Wildcard& Wildcard::operator=(const Wildcard& other) = default;
Wildcard::Wildcard(Wildcard&& other) noexcept = default;
Wildcard& Wildcard::operator=(Wildcard&& other) noexcept = default;

bool Wildcard::matches(std::string_view text) const {
  const Matcher matcher(tokens_, options_, text);
  return needs_all_states(tokens_, options_) ? matcher.match_all_states() : matcher.match_greedy();
}

}  // namespace tavrel
