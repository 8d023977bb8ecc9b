#pragma once
// Semantic Versioning 2.0.0: exact parsing (errors name what is wrong) and precedence.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace tavrel {

struct SemVer {
  using Identifier = std::variant<std::uint64_t, std::string>;  // numeric or alphanumeric

  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<Identifier> pre_release;
  std::vector<std::string> build;

  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;

  // Precedence as the specification defines it: build metadata is ignored.
  friend std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) = default;
};

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace tavrel
