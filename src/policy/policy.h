#pragma once
// The compiled-in, deny-by-default permission policy and its lookup.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "policy/catalog.h"
#include "policy/types.h"

namespace tavrel::policy {

class PermissionPolicy {
 public:
  using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
  using ScopeMap = std::map<std::string, AccessScope, std::less<>>;

  PermissionPolicy(GrantMap allowed, GrantMap denied,
                   std::map<std::uint64_t, AccessScope> grant_scopes, ScopeMap family_scopes,
                   bool app_commands_checked, PermissionCatalog catalog);
  PermissionPolicy(const PermissionPolicy&) = delete;
  PermissionPolicy& operator=(const PermissionPolicy&) = delete;

  // The grants of `allowed` that apply, in stored order, or nothing. Takes the policy's lock for
  // the lookup only and returns copies.
  std::optional<std::vector<CommandGrant>> find_grants(std::string_view command,
                                                       std::string_view window_label,
                                                       std::string_view webview_label,
                                                       const RequestOrigin& origin) const;

  const GrantMap& allowed() const { return allowed_; }
  const GrantMap& denied() const { return denied_; }
  const std::map<std::uint64_t, AccessScope>& grant_scopes() const { return grant_scopes_; }
  const ScopeMap& family_scopes() const { return family_scopes_; }
  bool app_commands_checked() const { return app_commands_checked_; }
  const PermissionCatalog& catalog() const { return catalog_; }

 private:
  const GrantMap allowed_;
  const GrantMap denied_;
  const std::map<std::uint64_t, AccessScope> grant_scopes_;
  const ScopeMap family_scopes_;
  const bool app_commands_checked_;
  const PermissionCatalog catalog_;
  // Nothing writes after construction; the lock keeps each lookup a single guarded step, so a
  // future writer cannot race a reader.
  mutable std::mutex mutex_;
};

// Whether one grant applies to a request: its origin condition holds, and one of its webview
// patterns matches the webview label or one of its window patterns matches the window label.
bool grant_applies(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const RequestOrigin& origin);

}  // namespace tavrel::policy
