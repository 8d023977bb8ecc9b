#pragma once
// The permission catalogue: every family's permissions and its default set.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "policy/types.h"

namespace tavrel::policy {

struct PermissionDef {
  std::string identifier;  // equal to its key in FamilyPermissions::permissions
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::vector<ScopeValue>> scope_allow;
  std::optional<std::vector<ScopeValue>> scope_deny;
};

struct FamilyPermissions {
  // The set named "default": permission references in stored order. A reference is either the
  // name of one of the family's own permissions or "<family key>:default".
  std::vector<std::string> default_set;
  std::map<std::string, PermissionDef, std::less<>> permissions;
};

struct PermissionCatalog {
  std::map<std::string, FamilyPermissions, std::less<>> families;
};

// The catalogue built from the compiled-in tables (catalog_data.cpp).
PermissionCatalog make_catalog();

}  // namespace tavrel::policy
