#pragma once
// The compiled-in tables from which the catalogue and the capability are expanded.

#include <span>
#include <string_view>

namespace tavrel::policy::data {

struct FamilyTable {
  std::string_view key;
  // Every command of the family, in byte order; each gets an allow- and a deny- permission.
  std::span<const std::string_view> commands;
  std::span<const std::string_view> default_set;
};

// A permission that carries only a URL scope: each entry becomes the map {url: <entry>}.
struct UrlScopePermission {
  std::string_view family;
  std::string_view name;
  std::span<const std::string_view> allow_urls;
};

struct CapabilityTable {
  std::span<const std::string_view> windows;
  std::span<const std::string_view> webviews;
  bool local;
  std::span<const std::string_view> permissions;
};

std::span<const FamilyTable> families();
std::span<const UrlScopePermission> url_scope_permissions();
const CapabilityTable& main_capability();

}  // namespace tavrel::policy::data
