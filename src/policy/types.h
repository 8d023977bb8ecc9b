#pragma once
// The permission policy's data model: grants, origin conditions, scopes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/url/url.h"
#include "base/url/url_pattern.h"
#include "base/wildcard.h"

namespace tavrel::policy {

// A JSON-like value of a scope. Maps are ordered by key.
struct ScopeValue {
  using List = std::vector<ScopeValue>;
  using Map = std::map<std::string, ScopeValue>;
  std::variant<std::nullptr_t, bool, double, std::string, List, Map> value;
};

struct AccessScope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

// A shell-style wildcard over a window or webview label. Compiled once and shared, so copying a
// grant out of the policy's lock costs no recompilation; a pattern without wildcard characters
// (the usual case, such as "main") is compared directly.
class LabelPattern {
 public:
  explicit LabelPattern(std::string pattern)
      : wildcard_(std::make_shared<const Wildcard>(pattern)),
        literal_(pattern.find_first_of("*?[") == std::string::npos) {}
  bool matches(std::string_view label) const {
    return literal_ ? label == wildcard_->pattern() : wildcard_->matches(label);
  }
  const std::string& text() const { return wildcard_->pattern(); }

 private:
  std::shared_ptr<const Wildcard> wildcard_;
  bool literal_;
};

// An immutable list of label patterns, shared between copies of a grant so that handing grants
// out of the policy's lock allocates nothing per pattern list.
class LabelList {
 public:
  LabelList() = default;
  LabelList(std::vector<LabelPattern> patterns)  // NOLINT: implicit, reads like the list it holds
      : patterns_(patterns.empty()
                      ? nullptr
                      : std::make_shared<const std::vector<LabelPattern>>(std::move(patterns))) {}
  LabelList(std::initializer_list<LabelPattern> patterns)
      : LabelList(std::vector<LabelPattern>(patterns)) {}

  using const_iterator = std::vector<LabelPattern>::const_iterator;
  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  std::size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const LabelPattern& operator[](std::size_t i) const { return list()[i]; }

 private:
  const std::vector<LabelPattern>& list() const { return patterns_ ? *patterns_ : kEmpty; }
  // Constant-initialised, so reading it costs no guard on the lookup's path.
  static constinit const std::vector<LabelPattern> kEmpty;
  std::shared_ptr<const std::vector<LabelPattern>> patterns_;
};

// A compiled URL pattern with the string it was built from.
struct OriginPattern {
  std::string text;
  std::shared_ptr<const url::UrlPattern> pattern;  // shared: grants are copied out of the lock
};

struct OriginLocal {};
struct OriginRemote {
  OriginPattern pattern;
};
using OriginKind = std::variant<OriginLocal, OriginRemote>;

// How the bridge classified one request.
struct RequestLocal {};
struct RequestRemote {
  url::Url url;  // the requesting page's full URL
};
using RequestOrigin = std::variant<RequestLocal, RequestRemote>;

struct CommandGrant {
  std::optional<std::uint64_t> scope_number;
  LabelList windows;
  LabelList webviews;
  OriginKind origin;
};

}  // namespace tavrel::policy
