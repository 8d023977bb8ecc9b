#pragma once
// Matches one URL component string against a compiled part list. The common shapes (fixed
// text, and fixed text around one full wildcard) are recognised when the pattern is compiled and
// matched by direct comparison. Other parts run on a small backtracking machine of our own whose
// (instruction, position) states are each visited at most once, so matching is linear in the
// input for a given pattern and allocates nothing for ordinary inputs. The machine also runs
// custom regular expressions built from alternation, non-capturing groups, quantifiers, ".",
// classes, escapes and the assertions ^ $ \b \B. A component with any other custom regular
// expression (lookaround, back-references, property escapes, class set notation), or one that
// can match empty under a modifier, runs on std::regex, which backtracks and recurses per input
// character: it is given at most kMaxRegexInput bytes, and a longer input does not match.

#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/url/url_pattern_parts.h"

namespace tavrel::url::pattern {

// The longest component input that std::regex is given; it recurses per character.
inline constexpr std::size_t kMaxRegexInput = 4096;

class ComponentMatcher {
 public:
  // General skips the direct comparisons, so that they can be checked against the machine.
  enum class Strategy { Fastest, General };

  static Result<ComponentMatcher> compile(const std::vector<Part>& parts, const Options& options,
                                          Strategy strategy = Strategy::Fastest);

  bool matches(std::string_view input) const;
  // matches() for a component of a parsed URL, which holds no line terminator (the parser drops
  // tabs and newlines and percent-encodes every non-ASCII byte): a full wildcard then matches
  // without a look at what it covers.
  bool matches_url_component(std::string_view input) const;
  // On a match, fills `groups` with one value per group (nullopt: did not participate).
  bool exec(std::string_view input, std::vector<std::optional<std::string>>* groups) const;

  bool uses_regex() const { return kind_ == Kind::Regex; }
  // Whether matching is a direct comparison rather than a run of the machine or of std::regex.
  bool uses_direct_comparison() const { return kind_ == Kind::Exact || kind_ == Kind::Wildcard; }

 private:
  // Exact: the input equals literal_. Wildcard: the input is literal_'s first prefix_length_
  // bytes, then one full-wildcard group, then the rest of literal_.
  enum class Kind { Exact, Wildcard, Program, Regex };
  enum class Op : std::uint8_t { Literal, AnyExcept, Dot, Class, Assert, Split, Jump, Save, Match };
  struct Inst {
    Op op;
    std::uint32_t a;
    std::uint32_t b;
  };
  // A character class of a custom regular expression: code point ranges, or their complement.
  struct CharClass {
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool negated = false;
  };
  class Builder;
  bool class_matches(const CharClass& c, char32_t cp) const;
  bool assertion_holds(char kind, std::string_view input, std::size_t pos) const;

  // Runs the program; `captures` (2 per group, npos when unset) may be null.
  bool run(std::string_view input, std::size_t* captures) const;
  bool literal_at(std::string_view input, std::size_t pos, std::uint32_t offset,
                  std::uint32_t length) const;
  // Wildcard: the bounds of the group within `input`, or false when it does not match.
  // `may_hold_terminators` false: the caller knows the input holds no line terminator.
  bool match_wildcard(std::string_view input, std::size_t* begin, std::size_t* end,
                      bool may_hold_terminators = true) const;

  Kind kind_ = Kind::Exact;
  bool ignore_case_ = false;
  std::size_t group_count_ = 0;
  std::string literal_;  // Exact: the whole text; Wildcard: prefix and suffix; Program: the pool
                         // of literal pieces
  std::size_t prefix_length_ = 0;
  std::vector<Inst> program_;
  std::vector<CharClass> classes_;
  std::shared_ptr<const std::regex> regex_;
};

}  // namespace tavrel::url::pattern
