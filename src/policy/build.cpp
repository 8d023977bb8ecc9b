#include "policy/build.h"

#include <string>
#include <utility>

#include "policy/catalog_data.h"
#include "policy/origin_pattern.h"

namespace tavrel::policy {

namespace {

constexpr std::string_view kCorePrefix = "core:";

// "plugin:" + the family key without a leading "core:" + "|" + the command name.
std::string command_identifier(std::string_view family_key, std::string_view command) {
  std::string_view short_name = family_key;
  if (short_name.starts_with(kCorePrefix)) short_name.remove_prefix(kCorePrefix.size());
  std::string id = "plugin:";
  id.append(short_name).append("|").append(command);
  return id;
}

// Expands one capability's permission references into the policy's tables.
class Expander {
 public:
  Expander(const PermissionCatalog& catalog, std::vector<CommandGrant> grant_template)
      : catalog_(catalog), grant_template_(std::move(grant_template)) {}

  // A reference is "<family key>:<permission name>"; the name "default" means the default set.
  Result<void> reach(std::string_view reference) {
    const auto colon = reference.rfind(':');
    if (colon == std::string_view::npos) return unknown(reference);
    const std::string_view family_key = reference.substr(0, colon);
    const std::string_view name = reference.substr(colon + 1);
    auto family = catalog_.families.find(family_key);
    if (family == catalog_.families.end()) return unknown(reference);
    if (name == "default") {
      for (const std::string& entry : family->second.default_set) {
        auto reached = entry.find(':') != std::string::npos
                           ? reach(entry)
                           : reach(std::string(family_key) + ":" + entry);
        if (!reached) return reached;
      }
      return {};
    }
    auto def = family->second.permissions.find(name);
    if (def == family->second.permissions.end()) return unknown(reference);
    contribute(family_key, def->second);
    return {};
  }

  PermissionPolicy::GrantMap allowed;
  PermissionPolicy::GrantMap denied;
  PermissionPolicy::ScopeMap family_scopes;

 private:
  static Error unknown(std::string_view reference) {
    return make_error("unknown permission \"" + std::string(reference) + "\"");
  }

  void append_grants(PermissionPolicy::GrantMap& map, std::string_view family_key,
                     const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
      auto& list = map[command_identifier(family_key, command)];
      list.insert(list.end(), grant_template_.begin(), grant_template_.end());
    }
  }

  void contribute(std::string_view family_key, const PermissionDef& def) {
    append_grants(allowed, family_key, def.commands_allow);
    append_grants(denied, family_key, def.commands_deny);
    // A scope-only permission widens its whole family; no permission of the catalogue carries
    // both commands and a scope, so no grant gets a scope number of its own.
    if (def.scope_allow || def.scope_deny) {
      AccessScope& scope = family_scopes[std::string(family_key)];
      if (def.scope_allow) {
        scope.allow.insert(scope.allow.end(), def.scope_allow->begin(), def.scope_allow->end());
      }
      if (def.scope_deny) {
        scope.deny.insert(scope.deny.end(), def.scope_deny->begin(), def.scope_deny->end());
      }
    }
  }

  const PermissionCatalog& catalog_;
  const std::vector<CommandGrant> grant_template_;
};

// The grants that each reach of a command contributes: Local (when local pages are granted),
// then one Remote grant per remote pattern, in the capability's order.
std::vector<CommandGrant> grants_for(const data::CapabilityTable& capability,
                                     const std::vector<OriginPattern>& remote) {
  std::vector<LabelPattern> windows;
  for (std::string_view w : capability.windows)
    windows.emplace_back(std::string(w));
  std::vector<LabelPattern> webviews;
  for (std::string_view w : capability.webviews)
    webviews.emplace_back(std::string(w));
  std::vector<CommandGrant> grants;
  if (capability.local) grants.push_back({std::nullopt, windows, webviews, OriginLocal{}});
  for (const OriginPattern& pattern : remote) {
    grants.push_back({std::nullopt, windows, webviews, OriginRemote{pattern}});
  }
  return grants;
}

}  // namespace

Result<std::shared_ptr<const PermissionPolicy>> build_policy(const url::Url& service_address) {
  const std::string host = service_address.hostname();
  if (host.empty()) return make_error("service address has no host");
  // The parent domain is the host with its first label removed.
  const auto dot = host.find('.');
  const std::string parent = dot == std::string::npos ? std::string() : host.substr(dot + 1);
  std::vector<OriginPattern> remote;
  for (const std::string& text : {"https://" + host, "https://*." + parent}) {
    auto pattern = make_origin_pattern(text);
    if (!pattern) return pattern.error();
    remote.push_back(std::move(pattern).value());
  }

  PermissionCatalog catalog = make_catalog();
  const data::CapabilityTable& capability = data::main_capability();
  Expander expander(catalog, grants_for(capability, remote));
  for (std::string_view reference : capability.permissions) {
    if (auto reached = expander.reach(reference); !reached) return reached.error();
  }

  return std::shared_ptr<const PermissionPolicy>(std::make_shared<const PermissionPolicy>(
      std::move(expander.allowed), std::move(expander.denied),
      std::map<std::uint64_t, AccessScope>{}, std::move(expander.family_scopes),
      /*app_commands_checked=*/false, std::move(catalog)));
}

}  // namespace tavrel::policy
