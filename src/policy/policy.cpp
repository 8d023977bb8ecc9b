#include "policy/policy.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace tavrel::policy {

PermissionPolicy::PermissionPolicy(GrantMap allowed, GrantMap denied,
                                   std::map<std::uint64_t, AccessScope> grant_scopes,
                                   ScopeMap family_scopes, bool app_commands_checked,
                                   PermissionCatalog catalog)
    : allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      grant_scopes_(std::move(grant_scopes)),
      family_scopes_(std::move(family_scopes)),
      app_commands_checked_(app_commands_checked),
      catalog_(std::move(catalog)) {}

namespace {

// Remembers, within one lookup, the outcome of each compiled pattern already tested against the
// page: a command reached twice holds the same patterns twice, and the page does not change.
class PatternResults {
 public:
  bool test(const url::UrlPattern& pattern, const url::Url& page) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (seen_[i].first == &pattern) return seen_[i].second;
    }
    const bool result = pattern.test(page);
    if (count_ < seen_.size()) seen_[count_++] = {&pattern, result};
    return result;
  }

 private:
  std::array<std::pair<const url::UrlPattern*, bool>, 8> seen_{};
  std::size_t count_ = 0;
};

bool any_matches(const LabelList& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const LabelPattern& p) { return p.matches(label); });
}

bool applies(const CommandGrant& grant, std::string_view window_label,
             std::string_view webview_label, const RequestOrigin& origin,
             PatternResults& patterns) {
  // Cheapest test first: the kind of origin, then the labels, and the URL pattern last.
  const bool local_grant = std::holds_alternative<OriginLocal>(grant.origin);
  if (local_grant != std::holds_alternative<RequestLocal>(origin)) return false;
  if (!any_matches(grant.webviews, webview_label) && !any_matches(grant.windows, window_label)) {
    return false;
  }
  if (local_grant) return true;
  const OriginPattern& pattern = std::get<OriginRemote>(grant.origin).pattern;
  return pattern.pattern != nullptr &&
         patterns.test(*pattern.pattern, std::get<RequestRemote>(origin).url);
}

}  // namespace

bool grant_applies(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const RequestOrigin& origin) {
  PatternResults patterns;
  return applies(grant, window_label, webview_label, origin, patterns);
}

std::optional<std::vector<CommandGrant>> PermissionPolicy::find_grants(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const RequestOrigin& origin) const {
  std::lock_guard lock(mutex_);
  if (denied_.find(command) != denied_.end()) return std::nullopt;
  auto it = allowed_.find(command);
  if (it == allowed_.end()) return std::nullopt;
  PatternResults patterns;
  std::vector<CommandGrant> kept;
  for (const CommandGrant& grant : it->second) {
    if (applies(grant, window_label, webview_label, origin, patterns)) kept.push_back(grant);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace tavrel::policy
