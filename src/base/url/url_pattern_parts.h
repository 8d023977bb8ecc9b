#pragma once
// A pattern string parsed into its part list, and the strings generated back from a part list:
// the normalised pattern string and the equivalent regular expression.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrel::url::pattern {

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;  // fixed text, or the regular expression of a Regexp part
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct Options {
  char delimiter = 0;  // 0: none
  char prefix = 0;     // 0: none
  bool ignore_case = false;
};

inline constexpr Options kDefaultOptions{};
inline constexpr Options kHostnameOptions{'.', 0, false};
inline constexpr Options kPathnameOptions{'/', '/', false};

// Validates and canonicalises one piece of fixed text of a component.
using EncodingCallback = Result<std::string> (*)(std::string_view);

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               EncodingCallback encode);

// The regular expression source ("^...$") equivalent to a part list. When `portable` is set,
// it is written so that std::regex gives the script engine's results: the any-character class
// of a segment wildcard without delimiter, and an optional full wildcard, are rewritten.
std::string generate_regular_expression(const std::vector<Part>& parts, const Options& options,
                                        bool portable = false);
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

std::string escape_pattern_string(std::string_view input);
std::string escape_regexp_string(std::string_view input);

}  // namespace tavrel::url::pattern
