#pragma once
// The compiled-in, deny-by-default permission policy and its lookup.
// (Interface agreed between the policy, description and shell work; the policy work fills it in.)

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "policy/types.h"

namespace tavrel::policy {

struct PermissionCatalog;  // policy/catalog.h

class PermissionPolicy {
 public:
  using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

  // The grants of `allowed` that apply, in stored order, or nothing. Takes the policy's lock for
  // the lookup only and returns copies.
  std::optional<std::vector<CommandGrant>> find_grants(std::string_view command,
                                                       std::string_view window_label,
                                                       std::string_view webview_label,
                                                       const RequestOrigin& origin) const;

  const GrantMap& allowed() const;
  const GrantMap& denied() const;
  const std::map<std::uint64_t, AccessScope>& grant_scopes() const;
  const std::map<std::string, AccessScope, std::less<>>& family_scopes() const;
  bool app_commands_checked() const;
  const PermissionCatalog& catalog() const;
};

}  // namespace tavrel::policy
