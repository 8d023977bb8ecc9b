// find_grants for the program's policy, with requests classified the way the bridge does it.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/url/url.h"
#include "policy/build.h"
#include "policy/classify_origin.h"

namespace tavrel::policy {
namespace {

constexpr const char* kService = "https://tavrel.school.example/";
// The wildcard pattern the policy derives from kService by putting "*" in place of the first host
// label.
constexpr const char* kPatternB = "https://*.school.example";

// Uses EXPECT because ASSERT returns without a value and so can't be used in a function that
// returns one. A bad address is reported and an empty Url is handed back.
url::Url must_parse(const std::string& text) {
  auto parsed = url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : url::Url{};
}

// "L" for a Local grant, otherwise the text of the grant's remote pattern.
template <typename Grants>
std::vector<std::string> describe(const Grants& grants) {
  std::vector<std::string> out;
  for (const CommandGrant& grant : grants) {
    if (std::holds_alternative<OriginLocal>(grant.origin)) {
      out.push_back("L");
    } else {
      out.push_back(std::get<OriginRemote>(grant.origin).pattern.text);
    }
  }
  return out;
}

// One request and the grants that must apply to it. A request is the command identifier, the
// calling page, and the labels of the window and webview it comes from.
struct GrantCase {
  // Becomes the suffix of the test's name, so it must be unique within the table and hold only
  // letters, digits or underscores.
  const char* name;
  const char* identifier;
  const char* page;
  const char* window;
  const char* webview;
  std::vector<std::string> expected;  // empty: refused
};

class FindGrantsTest : public ::testing::TestWithParam<GrantCase> {};

// Follows a request from page address to grants: the page is classified against the service, then
// the policy looks up the identifier and filters its grants by window, webview and origin.
TEST_P(FindGrantsTest, GrantsAsExpected) {
  const GrantCase& c = GetParam();
  // Static, so the service and the policy are built for the first case and reused by the rest.
  // That works because no case changes them, and the service must come first since the policy is
  // built from it.
  static const url::Url service = must_parse(kService);
  static const auto policy = build_policy(service).value();
  // "tavrel" is listed as an internal scheme here, which is why the InternalScheme case is treated
  // as local.
  const RequestOrigin origin = classify_origin(must_parse(c.page), service, {"tavrel"});
  auto grants = policy->find_grants(c.identifier, c.window, c.webview, origin);
  // A refusal is the absence of a value. A selection that is present but empty would fail the
  // test.
  if (c.expected.empty()) {
    EXPECT_FALSE(grants.has_value());
  } else {
    ASSERT_TRUE(grants.has_value());
    EXPECT_EQ(describe(*grants), c.expected);
  }
}

// Must stay equal to the text describe() writes for a local grant.
const std::string kL = "L";

// A page of the service gets only local grants, although its address would also fit the exact
// remote pattern. A sibling host gets only the wildcard one, and open_url yields its grant twice
// because the policy stores two sets for it. Identifiers are matched whole and by case, so
// "plugin:window|title|x" finds nothing. The grants name the window "main" and no webview, so a
// webview called "main" in the window "popup" is refused, while "sidebar" inside "main" is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Policy, FindGrantsTest,
    ::testing::Values(
        GrantCase{"LocalTitle", "plugin:window|title", kService, "main", "main", {kL}},
        GrantCase{"LocalOtherPathTitle",
                  "plugin:window|title",
                  "https://tavrel.school.example/classes/7?term=2#roll",
                  "main",
                  "main",
                  {kL}},
        GrantCase{"LocalUpperCaseHost",
                  "plugin:window|title",
                  "https://TAVREL.school.example/",
                  "main",
                  "main",
                  {kL}},
        GrantCase{"LocalSetTitle", "plugin:window|set_title", kService, "main", "main", {}},
        GrantCase{"LocalOpenPath", "plugin:opener|open_path", kService, "main", "main", {}},
        GrantCase{
            "LocalOpenUrlTwice", "plugin:opener|open_url", kService, "main", "main", {kL, kL}},
        GrantCase{"LocalTrayPassesTable", "plugin:tray|new", kService, "main", "main", {kL}},
        GrantCase{"SiblingHostHttps",
                  "plugin:window|title",
                  "https://other.school.example/any/path?q=1#f",
                  "main",
                  "main",
                  {kPatternB}},
        GrantCase{"DeepSiblingHostHttps",
                  "plugin:opener|open_url",
                  "https://a.b.school.example/",
                  "main",
                  "main",
                  {kPatternB, kPatternB}},
        GrantCase{"SiblingHostHttp",
                  "plugin:window|title",
                  "http://other.school.example/",
                  "main",
                  "main",
                  {}},
        GrantCase{"ServiceHostHttp",
                  "plugin:window|title",
                  "http://tavrel.school.example/",
                  "main",
                  "main",
                  {}},
        GrantCase{"ParentDomainItself",
                  "plugin:window|title",
                  "https://school.example/",
                  "main",
                  "main",
                  {}},
        GrantCase{"LookalikeDomain",
                  "plugin:window|title",
                  "https://evil-school.example/",
                  "main",
                  "main",
                  {}},
        GrantCase{"SuffixDomain",
                  "plugin:window|title",
                  "https://school.example.evil.test/",
                  "main",
                  "main",
                  {}},
        GrantCase{"UnrelatedHost",
                  "plugin:window|title",
                  "https://unrelated.example/",
                  "main",
                  "main",
                  {}},
        GrantCase{"UnrelatedHostOpenUrl",
                  "plugin:opener|open_url",
                  "https://unrelated.example/",
                  "main",
                  "main",
                  {}},
        GrantCase{"LoopbackLocalhost",
                  "plugin:window|title",
                  "http://tavrel.localhost/",
                  "main",
                  "main",
                  {}},
        GrantCase{"InternalScheme",
                  "plugin:window|title",
                  "tavrel://localhost/index.html",
                  "main",
                  "main",
                  {kL}},
        GrantCase{"OtherWindowLocal", "plugin:window|title", kService, "settings", "main", {}},
        GrantCase{"OtherWindowRemote",
                  "plugin:window|title",
                  "https://other.school.example/",
                  "settings",
                  "settings",
                  {}},
        GrantCase{
            "WebviewLabelAloneDoesNotCount", "plugin:window|title", kService, "popup", "main", {}},
        GrantCase{"AnyWebviewInMain", "plugin:window|title", kService, "main", "sidebar", {kL}},
        GrantCase{"WindowPatternIsExact", "plugin:window|title", kService, "main2", "main2", {}},
        GrantCase{"CaseOfFamily", "plugin:Window|title", kService, "main", "main", {}},
        GrantCase{"CaseOfCommand", "plugin:window|Title", kService, "main", "main", {}},
        GrantCase{"CaseOfPrefix", "Plugin:window|title", kService, "main", "main", {}},
        GrantCase{"TrailingPiece", "plugin:window|title|x", kService, "main", "main", {}},
        GrantCase{"BareIdentifier", "title", kService, "main", "main", {}},
        GrantCase{"Empty", "", kService, "main", "main", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A service on loopback (the demo's): its own pages, which are plain http on its own port, are
// Local; the same name on another port or scheme, and other loopback names, are not its pages.
struct LoopbackCase {
  const char* page;
  std::vector<std::string> expected;  // empty: refused
};

class LoopbackServiceGrants : public ::testing::TestWithParam<LoopbackCase> {};

// Runs one command against a service on plain http with its own port, where scheme, host and port
// must all agree for a page to be local.
TEST_P(LoopbackServiceGrants, OnlyTheServicesOwnPagesAreLocal) {
  static const url::Url service = must_parse("http://tavrel.demo.localhost:47291/");
  static const auto policy = build_policy(service).value();
  // No internal schemes are listed, so a page can be local only by matching the service itself.
  const RequestOrigin origin = classify_origin(must_parse(GetParam().page), service, {});
  auto grants = policy->find_grants("plugin:window|inner_size", "main", "main", origin);
  if (GetParam().expected.empty()) {
    EXPECT_FALSE(grants.has_value());
  } else {
    ASSERT_TRUE(grants.has_value());
    EXPECT_EQ(describe(*grants), GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    DemoAddress, LoopbackServiceGrants,
    ::testing::Values(LoopbackCase{"http://tavrel.demo.localhost:47291/", {kL}},
                      LoopbackCase{"http://tavrel.demo.localhost:47291/refused.html?a#b", {kL}},
                      LoopbackCase{"http://tavrel.demo.localhost:47292/", {}},
                      LoopbackCase{"http://tavrel.demo.localhost/", {}},
                      LoopbackCase{"http://other.demo.localhost:47291/", {}},
                      LoopbackCase{"http://unrelated.localhost:47291/", {}},
                      LoopbackCase{"http://localhost:47291/", {}},
                      LoopbackCase{"http://127.0.0.1:47291/", {}},
                      // The remote patterns of this address are https ones, as for any service.
                      LoopbackCase{"https://other.demo.localhost/", {"https://*.demo.localhost"}},
                      LoopbackCase{"https://unrelated.localhost/", {}}));

// Both commands hold the same grant and differ only in the denied map, so the denial alone
// explains the refusal. "plugin:a|c" proves that the grant itself works.
TEST(FindGrants, DeniedWinsOverAllowed) {
  const CommandGrant grant{std::nullopt, {LabelPattern("main")}, {}, OriginLocal{}};
  PermissionPolicy::GrantMap allowed{{"plugin:a|b", {grant}}, {"plugin:a|c", {grant}}};
  // The entry has no grants in it; the presence of the identifier is enough to deny it.
  PermissionPolicy::GrantMap denied{{"plugin:a|b", {}}};
  PermissionPolicy policy(allowed, denied, {}, {}, false, {});
  EXPECT_FALSE(policy.find_grants("plugin:a|b", "main", "main", RequestLocal{}).has_value());
  EXPECT_TRUE(policy.find_grants("plugin:a|c", "main", "main", RequestLocal{}).has_value());
}

// A grant can name webviews instead of windows. "panel-*" accepts the webview "panel-1" inside
// "main", and the second call swaps the two labels to show that a window's label is never held
// against a webview pattern.
TEST(FindGrants, WebviewPatternAppliesInAnyWindow) {
  const CommandGrant grant{std::nullopt, {}, {LabelPattern("panel-*")}, OriginLocal{}};
  PermissionPolicy policy({{"plugin:a|b", {grant}}}, {}, {}, {}, false, {});
  EXPECT_TRUE(policy.find_grants("plugin:a|b", "main", "panel-1", RequestLocal{}).has_value());
  EXPECT_FALSE(policy.find_grants("plugin:a|b", "panel-1", "main", RequestLocal{}).has_value());
}

// Builds a local grant for one window and no webviews, so the window label alone decides whether
// it applies.
CommandGrant local_grant(std::string window) {
  return {std::nullopt, {LabelPattern(std::move(window))}, {}, OriginLocal{}};
}

// The windows of the grants that a selection holds, as it iterates them and as it copies them.
std::vector<std::string> windows_of(const GrantSelection& selection) {
  // Reads windows[0] of each grant, so every grant in the selection must have at least one window
  // pattern, as those from local_grant do.
  std::vector<std::string> seen;
  for (const CommandGrant& grant : selection)
    seen.push_back(grant.windows[0].text());
  std::vector<std::string> copied;
  for (const CommandGrant& grant : selection.copies())
    copied.push_back(grant.windows[0].text());
  // Iterating the selection and copying it must give the same grants in the same order, and size()
  // must agree with both.
  EXPECT_EQ(seen, copied);
  EXPECT_EQ(seen.size(), selection.size());
  return seen;
}

TEST(FindGrants, SelectionKeepsTheApplyingGrantsInStoredOrderAcrossGaps) {
  // Every 4th grant is for "main"; the others are for other windows and must be skipped, up to
  // the last place a selection has.
  std::vector<CommandGrant> grants;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < GrantSelection::kMaxGrants; ++i) {
    // Keeps 1, 5, 9 and so on, plus the last index whatever its remainder, so the selection has to
    // reach its final place.
    const bool kept = i % 4 == 1 || i == GrantSelection::kMaxGrants - 1;
    // The number makes each skipped label different, which lets the lookup further down single out
    // one of them.
    grants.push_back(local_grant(kept ? "main" : "other-" + std::to_string(i)));
    if (kept) expected.push_back("main");
  }
  PermissionPolicy policy({{"plugin:a|b", grants}}, {}, {}, {}, false, {});
  auto found = policy.find_grants("plugin:a|b", "main", "main", RequestLocal{});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(windows_of(*found), expected);

  // Index 2 is one of the skipped places, so exactly one grant fits. The webview label "x" has no
  // influence because these grants name no webviews.
  auto other = policy.find_grants("plugin:a|b", "other-2", "x", RequestLocal{});
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(windows_of(*other), std::vector<std::string>{"other-2"});
}

// The limit is enforced when the policy is constructed, so a lookup never meets more grants than a
// selection can hold. The test before this one shows that exactly kMaxGrants is accepted.
TEST(FindGrants, PolicyRefusesMoreGrantsForOneCommandThanASelectionHolds) {
  std::vector<CommandGrant> grants(GrantSelection::kMaxGrants + 1, local_grant("main"));
  EXPECT_THROW(PermissionPolicy({{"plugin:a|b", grants}}, {}, {}, {}, false, {}),
               std::invalid_argument);
}

}  // namespace
}  // namespace tavrel::policy
