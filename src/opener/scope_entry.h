#pragma once
// The opener's scope entries: which URLs and paths may be opened, and with which programs.
//
// Each entry of an allow or deny list is a map, read as the first of these that fits:
//   {"url": "<wildcard>", "app": ...}   the wildcard must match the whole URL text as sent
//   {"path": "<wildcard>", "app": ...}  the wildcard must match the whole absolute path
// `app` is absent or null (only the default handler), true (any program), false (nothing), or a
// program name (only that program, compared exactly).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/wildcard.h"
#include "policy/types.h"

namespace tavrel::opener {

class ProgramRule {
 public:
  enum class Kind { DefaultOnly, Always, Never, Named };

  static ProgramRule default_only() { return ProgramRule(Kind::DefaultOnly, {}); }
  static ProgramRule always() { return ProgramRule(Kind::Always, {}); }
  static ProgramRule never() { return ProgramRule(Kind::Never, {}); }
  static ProgramRule named(std::string program) {
    return ProgramRule(Kind::Named, std::move(program));
  }

  Kind kind() const { return kind_; }
  const std::string& program() const { return program_; }
  // Whether a request naming `program` (or none) may go ahead under this rule.
  bool admits(const std::optional<std::string>& program) const;

 private:
  ProgramRule(Kind kind, std::string program) : kind_(kind), program_(std::move(program)) {}
  Kind kind_;
  std::string program_;
};

struct UrlEntry {
  Wildcard pattern;
  ProgramRule app;
};

struct PathEntry {
  std::string pattern;
  ProgramRule app;
};

using OpenerScopeEntry = std::variant<UrlEntry, PathEntry>;

// The entries of every scope that applies to one request, allow and deny lists kept apart.
struct OpenerScope {
  std::vector<OpenerScopeEntry> allow;
  std::vector<OpenerScopeEntry> deny;
};

// Fails with "error deserializing scope: ..." for a value that is no entry.
Result<OpenerScopeEntry> parse_scope_entry(const policy::ScopeValue& value);

// The entries of `scopes`, in the given order.
Result<OpenerScope> parse_scopes(const std::vector<const policy::AccessScope*>& scopes);

}  // namespace tavrel::opener
