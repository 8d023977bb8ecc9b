#include "policy/policy.h"

#include <algorithm>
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

bool origin_holds(const OriginKind& condition, const RequestOrigin& origin) {
  if (std::holds_alternative<OriginLocal>(condition)) {
    return std::holds_alternative<RequestLocal>(origin);
  }
  const auto* remote = std::get_if<RequestRemote>(&origin);
  if (remote == nullptr) return false;
  const OriginPattern& pattern = std::get<OriginRemote>(condition).pattern;
  return pattern.pattern != nullptr && pattern.pattern->test(remote->url);
}

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const LabelPattern& p) { return p.matches(label); });
}

}  // namespace

bool grant_applies(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const RequestOrigin& origin) {
  // Cheapest test first: the kind of origin, then the labels, and the URL pattern last.
  const bool local_grant = std::holds_alternative<OriginLocal>(grant.origin);
  if (local_grant != std::holds_alternative<RequestLocal>(origin)) return false;
  if (!any_matches(grant.webviews, webview_label) && !any_matches(grant.windows, window_label)) {
    return false;
  }
  return origin_holds(grant.origin, origin);
}

std::optional<std::vector<CommandGrant>> PermissionPolicy::find_grants(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const RequestOrigin& origin) const {
  std::lock_guard lock(mutex_);
  if (denied_.find(command) != denied_.end()) return std::nullopt;
  auto it = allowed_.find(command);
  if (it == allowed_.end()) return std::nullopt;
  std::vector<CommandGrant> kept;
  for (const CommandGrant& grant : it->second) {
    if (grant_applies(grant, window_label, webview_label, origin)) kept.push_back(grant);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace tavrel::policy
