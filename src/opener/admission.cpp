#include "opener/admission.h"

#include <algorithm>
#include <vector>

#include "opener/lexical_path.h"

namespace tavrel::opener {

namespace {

bool url_entry_matches(const OpenerScopeEntry& entry, std::string_view url,
                       const std::optional<std::string>& program) {
  const auto* url_entry = std::get_if<UrlEntry>(&entry);
  return url_entry != nullptr && url_entry->pattern.matches(url) && url_entry->app.admits(program);
}

Result<std::vector<Wildcard>> compile_path_patterns(const std::vector<OpenerScopeEntry>& entries,
                                                    WildcardOptions options) {
  std::vector<Wildcard> patterns;
  for (const OpenerScopeEntry& entry : entries) {
    const auto* path_entry = std::get_if<PathEntry>(&entry);
    if (path_entry == nullptr) continue;
    if (path_entry->pattern.empty() || path_entry->pattern.front() != '/') {
      return make_error("path pattern is not absolute: " + path_entry->pattern);
    }
    patterns.emplace_back(path_entry->pattern, options);
  }
  return patterns;
}

bool any_matches(const std::vector<Wildcard>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const Wildcard& pattern) { return pattern.matches(text); });
}

}  // namespace

bool admit_url(const OpenerScope& scope, std::string_view url,
               const std::optional<std::string>& program) {
  auto matches = [&](const OpenerScopeEntry& entry) {
    return url_entry_matches(entry, url, program);
  };
  if (std::any_of(scope.deny.begin(), scope.deny.end(), matches)) return false;
  return std::any_of(scope.allow.begin(), scope.allow.end(), matches);
}

Result<bool> admit_path(const OpenerScope& scope, std::string_view path,
                        const std::optional<std::string>& program,
                        bool require_literal_leading_dot) {
  const WildcardOptions options{.require_literal_leading_dot = require_literal_leading_dot,
                                .require_literal_separator = false};
  auto allowed = compile_path_patterns(scope.allow, options);
  if (!allowed) return allowed.error();
  auto denied = compile_path_patterns(scope.deny, options);
  if (!denied) return denied.error();

  // Matching the lexical absolute form keeps "/allowed/../elsewhere" out of "/allowed/*". A path
  // that cannot be made absolute is in no scope.
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  auto absolute = make_absolute(path);
  if (!absolute) return false;
  if (any_matches(*denied, *absolute) || !any_matches(*allowed, *absolute)) return false;

  return std::any_of(scope.allow.begin(), scope.allow.end(), [&](const OpenerScopeEntry& entry) {
    const auto* path_entry = std::get_if<PathEntry>(&entry);
    return path_entry != nullptr && path_entry->app.admits(program);
  });
}

}  // namespace tavrel::opener
