#pragma once
// Matches one URL component string against a compiled part list. Parts without custom regular
// expressions run on a small backtracking machine of our own whose (instruction, position)
// states are each visited at most once, so matching is linear in the input for a given
// pattern and allocates nothing for ordinary inputs. Components with custom regular
// expressions run on std::regex.

#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url/url_pattern_parts.h"

namespace tavrel::url::pattern {

class ComponentMatcher {
 public:
  static Result<ComponentMatcher> compile(const std::vector<Part>& parts, const Options& options);

  bool matches(std::string_view input) const;
  // On a match, fills `groups` with one value per group (nullopt: did not participate).
  bool exec(std::string_view input, std::vector<std::optional<std::string>>* groups) const;

  bool uses_regex() const { return kind_ == Kind::Regex; }

 private:
  enum class Kind { Exact, Any, Program, Regex };
  enum class Op : std::uint8_t { Literal, AnyExcept, Dot, Split, Jump, Save, Match };
  struct Inst {
    Op op;
    std::uint32_t a;
    std::uint32_t b;
  };
  class Builder;

  // Runs the program; `captures` (2 per group, npos when unset) may be null.
  bool run(std::string_view input, std::size_t* captures) const;
  bool literal_at(std::string_view input, std::size_t pos, std::uint32_t offset,
                  std::uint32_t length) const;

  Kind kind_ = Kind::Exact;
  bool ignore_case_ = false;
  std::size_t group_count_ = 0;
  std::string literal_;  // Exact: the whole text; Program: the pool of literal pieces
  std::vector<Inst> program_;
  std::shared_ptr<const std::regex> regex_;
};

}  // namespace tavrel::url::pattern
