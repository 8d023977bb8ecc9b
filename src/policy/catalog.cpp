#include "policy/catalog.h"

#include <string>

#include "policy/catalog_data.h"

namespace tavrel::policy {

namespace {

// allow-/deny- followed by the command name with "-" in place of "_".
std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string name(prefix);
  for (char c : command)
    name.push_back(c == '_' ? '-' : c);
  return name;
}

void add(FamilyPermissions& family, PermissionDef def) {
  std::string key = def.identifier;
  family.permissions.insert_or_assign(std::move(key), std::move(def));
}

}  // namespace

PermissionCatalog make_catalog() {
  PermissionCatalog catalog;
  for (const data::FamilyTable& table : data::families()) {
    FamilyPermissions& family = catalog.families[std::string(table.key)];
    family.default_set.assign(table.default_set.begin(), table.default_set.end());
    for (std::string_view command : table.commands) {
      add(family,
          PermissionDef{permission_name("allow-", command), {std::string(command)}, {}, {}, {}});
      add(family,
          PermissionDef{permission_name("deny-", command), {}, {std::string(command)}, {}, {}});
    }
  }
  for (const data::UrlScopePermission& entry : data::url_scope_permissions()) {
    std::vector<ScopeValue> allow;
    for (std::string_view url : entry.allow_urls) {
      allow.push_back(ScopeValue{ScopeValue::Map{{"url", ScopeValue{std::string(url)}}}});
    }
    add(catalog.families[std::string(entry.family)],
        PermissionDef{std::string(entry.name), {}, {}, std::move(allow), std::nullopt});
  }
  return catalog;
}

}  // namespace tavrel::policy
