// The expanded tables and the catalogue, checked against the lists the policy must hold.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/url/url.h"
#include "policy/build.h"
#include "policy/catalog.h"

namespace tavrel::policy {
namespace {

// Kept in byte order because it is compared element by element with the keys of the allowed table.
// '_' sorts before lower-case letters, so "set_as_window_menu" comes before
// "set_as_windows_menu_for_nsapp". A newly granted command must go in at its sorted place, and the
// totals checked below change with it.
const std::vector<std::string> kExpectedIdentifiers = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

// What the catalogue must hold for one family. The commands its default set grants are not
// repeated here; granted_commands() takes them from kExpectedIdentifiers.
struct ExpectedFamily {
  std::string key;
  // Compared as a vector, so the order of the names matters as well as their presence.
  std::vector<std::string> default_set;
  std::vector<std::string> further_commands;  // in the catalogue but reached by no default set
};

// The "core" entry names the default sets of other families and has no commands of its own. In
// "opener", "allow-default-urls" stands for no command: it only carries a scope, which is why the
// checks below treat it apart.
const std::vector<ExpectedFamily> kExpectedFamilies = {
    {"core",
     {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
      "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
      "core:tray:default"},
     {}},
    {"core:app",
     {"allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
      "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"},
     {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
      "remove_data_store", "set_app_theme", "set_dock_visibility"}},
    {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}, {}},
    {"core:image",
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"},
     {}},
    {"core:menu",
     {"allow-new",
      "allow-append",
      "allow-prepend",
      "allow-insert",
      "allow-remove",
      "allow-remove-at",
      "allow-items",
      "allow-get",
      "allow-popup",
      "allow-create-default",
      "allow-set-as-app-menu",
      "allow-set-as-window-menu",
      "allow-text",
      "allow-set-text",
      "allow-is-enabled",
      "allow-set-enabled",
      "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp",
      "allow-set-as-help-menu-for-nsapp",
      "allow-is-checked",
      "allow-set-checked",
      "allow-set-icon"},
     {}},
    {"core:path",
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
      "allow-extname", "allow-basename", "allow-is-absolute"},
     {}},
    {"core:resources", {"allow-close"}, {}},
    {"core:tray",
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
      "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
      "allow-set-icon-as-template", "allow-set-icon-with-as-template",
      "allow-set-show-menu-on-left-click"},
     {}},
    {"core:webview",
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
      "allow-internal-toggle-devtools"},
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
      "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
      "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
      "webview_hide", "webview_show"}},
    {"core:window",
     {"allow-get-all-windows",    "allow-scale-factor",
      "allow-inner-position",     "allow-outer-position",
      "allow-inner-size",         "allow-outer-size",
      "allow-is-fullscreen",      "allow-is-minimized",
      "allow-is-maximized",       "allow-is-focused",
      "allow-is-decorated",       "allow-is-resizable",
      "allow-is-maximizable",     "allow-is-minimizable",
      "allow-is-closable",        "allow-is-visible",
      "allow-is-enabled",         "allow-title",
      "allow-current-monitor",    "allow-primary-monitor",
      "allow-monitor-from-point", "allow-available-monitors",
      "allow-cursor-position",    "allow-theme",
      "allow-is-always-on-top",   "allow-activity-name",
      "allow-scene-identifier",   "allow-internal-toggle-maximize"},
     {"center",
      "close",
      "create",
      "destroy",
      "hide",
      "maximize",
      "minimize",
      "request_user_attention",
      "set_always_on_bottom",
      "set_always_on_top",
      "set_background_color",
      "set_badge_count",
      "set_badge_label",
      "set_closable",
      "set_content_protected",
      "set_cursor_grab",
      "set_cursor_icon",
      "set_cursor_position",
      "set_cursor_visible",
      "set_decorations",
      "set_effects",
      "set_enabled",
      "set_focus",
      "set_focusable",
      "set_fullscreen",
      "set_icon",
      "set_ignore_cursor_events",
      "set_max_size",
      "set_maximizable",
      "set_min_size",
      "set_minimizable",
      "set_overlay_icon",
      "set_position",
      "set_progress_bar",
      "set_resizable",
      "set_shadow",
      "set_simple_fullscreen",
      "set_size",
      "set_size_constraints",
      "set_skip_taskbar",
      "set_theme",
      "set_title",
      "set_title_bar_style",
      "set_visible_on_all_workspaces",
      "show",
      "start_dragging",
      "start_resize_dragging",
      "toggle_maximize",
      "unmaximize",
      "unminimize"}},
    {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}, {"open_path"}},
};

// Builds a fresh policy for the same service address at each call, so the tests share no state.
std::shared_ptr<const PermissionPolicy> service_policy() {
  auto address = url::parse("https://tavrel.school.example/");
  EXPECT_TRUE(address.ok());
  return build_policy(*address).value();
}

// The granted commands of one family, taken from the expected identifiers.
std::set<std::string> granted_commands(const std::string& family_key) {
  // Cuts off the five characters of "core:", so "core:window" becomes "window" and its identifiers
  // begin with "plugin:window|". "opener" has no such prefix and is used as it is.
  const std::string short_name =
      family_key.starts_with("core:") ? family_key.substr(5) : family_key;
  // The closing "|" ties the match to the whole family name, so a family whose name merely starts
  // the same way is not picked up.
  const std::string prefix = "plugin:" + short_name + "|";
  std::set<std::string> commands;
  for (const std::string& id : kExpectedIdentifiers) {
    if (id.starts_with(prefix)) commands.insert(id.substr(prefix.size()));
  }
  return commands;
}

// Permission names use hyphens where commands use underscores: "allow-" with "set_title" gives
// "allow-set-title".
std::string permission_name(const std::string& prefix, const std::string& command) {
  std::string name = prefix;
  for (char c : command)
    name.push_back(c == '_' ? '-' : c);
  return name;
}

// Comparing whole lists in order catches a missing identifier, an extra one and a change in the
// table's sorting alike.
TEST(PolicyTables, AllowedHoldsExactlyTheGrantedIdentifiersInByteOrder) {
  auto policy = service_policy();
  std::vector<std::string> keys;
  for (const auto& [id, grants] : policy->allowed())
    keys.push_back(id);
  EXPECT_EQ(keys, kExpectedIdentifiers);
  EXPECT_EQ(keys.size(), 94u);
}

// Grants are stored in threes, in a fixed order: local, the service's exact host, then the
// wildcard for its siblings. The order is part of what is checked, and other tests here pick
// grants by position.
TEST(PolicyTables, EveryIdentifierHoldsOneTripleAndOpenUrlTwo) {
  auto policy = service_policy();
  for (const auto& [id, grants] : policy->allowed()) {
    // open_url therefore has 3 * 2 = 6 grants and the other identifiers have 3.
    const std::size_t triples = id == "plugin:opener|open_url" ? 2 : 1;
    // The sizes are asserted before anything is indexed, so a short list ends the test and is not
    // read past its end.
    ASSERT_EQ(grants.size(), 3 * triples) << id;
    for (std::size_t i = 0; i < grants.size(); ++i) {
      const CommandGrant& grant = grants[i];
      EXPECT_FALSE(grant.scope_number.has_value()) << id;
      ASSERT_EQ(grant.windows.size(), 1u) << id;
      EXPECT_EQ(grant.windows[0].text(), "main") << id;
      // With no webview pattern, the window label "main" alone decides, whichever webview in that
      // window makes the call.
      EXPECT_TRUE(grant.webviews.empty()) << id;
      // The remainder gives the place inside a set of three, so for open_url index 4 is 4 % 3 = 1,
      // the exact host of the second set.
      switch (i % 3) {
        case 0:
          EXPECT_TRUE(std::holds_alternative<OriginLocal>(grant.origin)) << id;
          break;
        case 1:
          ASSERT_TRUE(std::holds_alternative<OriginRemote>(grant.origin)) << id;
          EXPECT_EQ(std::get<OriginRemote>(grant.origin).pattern.text,
                    "https://tavrel.school.example");
          break;
        default:
          ASSERT_TRUE(std::holds_alternative<OriginRemote>(grant.origin)) << id;
          EXPECT_EQ(std::get<OriginRemote>(grant.origin).pattern.text, "https://*.school.example");
      }
    }
  }
}

// Nothing is denied explicitly, so an identifier the policy doesn't grant is refused because it is
// absent from the allowed table.
TEST(PolicyTables, DeniedAndGrantScopesAreEmptyAndBareIdentifiersUnchecked) {
  auto policy = service_policy();
  EXPECT_TRUE(policy->denied().empty());
  EXPECT_TRUE(policy->grant_scopes().empty());
  EXPECT_FALSE(policy->app_commands_checked());
}

// The addresses that may be opened are limited by a scope stored for the family as a whole, not
// for single grants, and "opener" is the only family that has one.
TEST(PolicyTables, OpenerFamilyScopeAllowsTheFourUrlWildcards) {
  auto policy = service_policy();
  ASSERT_EQ(policy->family_scopes().size(), 1u);
  auto it = policy->family_scopes().find("opener");
  ASSERT_NE(it, policy->family_scopes().end());
  const AccessScope& scope = it->second;
  EXPECT_TRUE(scope.deny.empty());
  const std::vector<std::string> expected = {"mailto:*", "tel:*", "http://*", "https://*"};
  ASSERT_EQ(scope.allow.size(), expected.size());
  // Each entry must be a map with the single key "url" and a string value, and the entries must
  // come in the expected order. The get_if calls give null for another kind of value, so each
  // pointer is asserted before use.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto* map = std::get_if<ScopeValue::Map>(&scope.allow[i].value);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->size(), 1u);
    auto url = map->find("url");
    ASSERT_NE(url, map->end());
    const auto* text = std::get_if<std::string>(&url->second.value);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, expected[i]);
  }
}

// Uses a different host to show that the patterns are derived from the address. The wildcard
// replaces the first label, so "roll.classes.example.org" gives "*.classes.example.org", and the
// "/start" path is dropped.
TEST(PolicyTables, RemotePatternsFollowTheServiceHost) {
  auto address = url::parse("https://roll.classes.example.org/start");
  ASSERT_TRUE(address.ok());
  auto policy = build_policy(*address).value();
  // Positions 1 and 2 are the exact and the wildcard pattern; position 0 is the local grant, which
  // has no pattern to read.
  const auto& grants = policy->allowed().at("plugin:window|title");
  EXPECT_EQ(std::get<OriginRemote>(grants[1].origin).pattern.text,
            "https://roll.classes.example.org");
  EXPECT_EQ(std::get<OriginRemote>(grants[2].origin).pattern.text, "https://*.classes.example.org");
}

// Both addresses parse correctly, one with no host at all and one with an empty host, so the
// refusal comes from build_policy. It is returned as an error and not thrown.
TEST(PolicyTables, AnAddressWithoutAHostIsAnErrorValue) {
  for (const char* text : {"mailto:office@school.example", "file:///srv/roll"}) {
    auto address = url::parse(text);
    ASSERT_TRUE(address.ok()) << text;
    auto policy = build_policy(*address);
    ASSERT_FALSE(policy.ok()) << text;
    EXPECT_EQ(policy.message(), "service address has no host");
  }
}

// Compares the whole catalogue with kExpectedFamilies: the default sets, an allow and a deny
// permission for each command, and the totals over all families.
TEST(PermissionCatalogTables, FamiliesDefaultSetsAndPermissions) {
  // Held by value because the pointer returned by service_policy() is released at the end of this
  // statement, and a reference into its policy could be left dangling.
  const PermissionCatalog catalog = service_policy()->catalog();
  // The loop only looks up families it expects, so this count is what reveals an extra one.
  ASSERT_EQ(catalog.families.size(), 11u);
  std::size_t commands_total = 0;
  std::size_t allow_deny_total = 0;
  for (const ExpectedFamily& expected : kExpectedFamilies) {
    SCOPED_TRACE(expected.key);
    auto family = catalog.families.find(expected.key);
    ASSERT_NE(family, catalog.families.end());
    EXPECT_EQ(family->second.default_set, expected.default_set);

    // The full set of a family is its granted commands plus the further ones. For "core:app" that
    // is 8 + 7 = 15.
    std::set<std::string> commands = granted_commands(expected.key);
    if (expected.key == "core") commands.clear();  // the umbrella holds only a default set
    commands.insert(expected.further_commands.begin(), expected.further_commands.end());
    commands_total += commands.size();

    std::set<std::string> expected_names;
    for (const std::string& command : commands) {
      const std::string allow = permission_name("allow-", command);
      const std::string deny = permission_name("deny-", command);
      expected_names.insert({allow, deny});
      // Each command must have both of its permissions, and each permission must name that one
      // command on its own side and leave the other side empty.
      const auto& permissions = family->second.permissions;
      ASSERT_TRUE(permissions.count(allow)) << allow;
      ASSERT_TRUE(permissions.count(deny)) << deny;
      const PermissionDef& a = permissions.at(allow);
      const PermissionDef& d = permissions.at(deny);
      EXPECT_EQ(a.identifier, allow);
      EXPECT_EQ(a.commands_allow, std::vector<std::string>{command});
      EXPECT_TRUE(a.commands_deny.empty());
      EXPECT_EQ(d.commands_deny, std::vector<std::string>{command});
      EXPECT_TRUE(d.commands_allow.empty());
      // Permissions for commands carry no scope, so granting one never widens which addresses may
      // be opened.
      EXPECT_FALSE(a.scope_allow || a.scope_deny || d.scope_allow || d.scope_deny);
    }
    // Counted before the next line adds "allow-default-urls", which has no deny partner and would
    // break the total of two names per command.
    allow_deny_total += expected_names.size();
    if (expected.key == "opener") expected_names.insert("allow-default-urls");
    std::set<std::string> names;
    for (const auto& [name, def] : family->second.permissions)
      names.insert(name);
    // Equality works in both directions, so a permission in the catalogue that the expected list
    // doesn't know also fails.
    EXPECT_EQ(names, expected_names);
  }
  // The 94 granted commands plus 72 further ones: 7 in app, 14 in webview, 50 in window and 1 in
  // opener. Each has an allow and a deny permission, which gives 332.
  EXPECT_EQ(commands_total, 166u);
  EXPECT_EQ(allow_deny_total, 332u);

  // This permission allows and denies no command. It only supplies the four address wildcards, so
  // it has no effect on which identifiers are granted.
  const PermissionDef& urls = catalog.families.at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.commands_allow.empty());
  EXPECT_TRUE(urls.commands_deny.empty());
  ASSERT_TRUE(urls.scope_allow.has_value());
  EXPECT_EQ(urls.scope_allow->size(), 4u);
  EXPECT_FALSE(urls.scope_deny.has_value());
}

// Being in the catalogue means that a permission is defined, not that it is granted. These
// commands must have an allow permission there and still be missing from the allowed table, so a
// page can't call them.
TEST(PermissionCatalogTables, UngrantedCommandsExistOnlyInTheCatalogue) {
  auto policy = service_policy();
  const auto& window = policy->catalog().families.at("core:window").permissions;
  for (const char* command : {"set_title", "set_size", "close", "hide"}) {
    EXPECT_TRUE(window.count(permission_name("allow-", command))) << command;
    EXPECT_FALSE(policy->allowed().count(std::string("plugin:window|") + command)) << command;
  }
  // The same holds for open_path, which is listed for the opener family but belongs to no default
  // set.
  EXPECT_FALSE(policy->allowed().count("plugin:opener|open_path"));
}

}  // namespace
}  // namespace tavrel::policy
