#include "opener/admission.h"

#include <gtest/gtest.h>

#include "base/url/url.h"
#include "policy/build.h"
#include "temp_dir.h"

namespace tavrel::opener {
namespace {

using policy::AccessScope;
using policy::ScopeValue;

ScopeValue entry(const char* key, std::string pattern, std::optional<ScopeValue> app = {}) {
  ScopeValue::Map map{{key, ScopeValue{std::move(pattern)}}};
  if (app) map.emplace("app", *app);
  return ScopeValue{std::move(map)};
}

OpenerScope parsed(const AccessScope& scope) {
  auto result = parse_scopes({&scope});
  EXPECT_TRUE(result.ok()) << result.message();
  return result.ok() ? std::move(result).value() : OpenerScope{};
}

// The opener's scope as the program's own policy carries it.
const OpenerScope& program_scope() {
  static const OpenerScope scope = [] {
    auto address = url::parse("https://tavrel.school.example/");
    auto policy = policy::build_policy(*address).value();
    return parsed(policy->family_scopes().at("opener"));
  }();
  return scope;
}

TEST(AdmitUrl, TheProgramsScope) {
  struct Case {
    std::string url;
    std::optional<std::string> program;
    bool admitted;
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", {}, true},
      {"http://example.com", {}, true},
      {"mailto:someone@example.com?subject=Hi", {}, true},
      {"tel:+15551234", {}, true},
      {"https://", {}, true},  // "*" matches nothing
      {"http://", {}, true},
      {"HTTPS://example.com", {}, false},  // case-sensitive, not normalised
      {"Mailto:someone@example.com", {}, false},
      {"https:/example.com", {}, false},
      {"https:example.com", {}, false},
      {" https://example.com", {}, false},
      {"ftp://example.com", {}, false},
      {"file:///etc/passwd", {}, false},
      {"javascript:alert(1)", {}, false},
      {"", {}, false},
      {"https://example.com", "firefox", false},  // every entry admits the default handler only
      {"https://example.com", "inAppBrowser", false},
      {"mailto:a@b", "thunderbird", false},
      {"https://example.com", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(admit_url(program_scope(), c.url, c.program), c.admitted)
        << c.url << " with " << c.program.value_or("(none)");
  }
}

TEST(AdmitUrl, DenyWinsAndProgramRulesDecide) {
  AccessScope scope{
      {entry("url", "https://*"),
       entry("url", "https://apps.example/*", ScopeValue{std::string("viewer")}),
       entry("url", "https://any.example/*", ScopeValue{true}),
       entry("url", "https://never.example/*", ScopeValue{false}), entry("path", "*")},
      {entry("url", "https://blocked.example/*"), entry("path", "*")}};
  const OpenerScope opener = parsed(scope);
  EXPECT_TRUE(admit_url(opener, "https://example.com", std::nullopt));
  EXPECT_FALSE(admit_url(opener, "https://blocked.example/x", std::nullopt));
  EXPECT_TRUE(admit_url(opener, "https://apps.example/x", std::string("viewer")));
  EXPECT_FALSE(admit_url(opener, "https://apps.example/x", std::string("viewer2")));
  EXPECT_TRUE(admit_url(opener, "https://any.example/x", std::string("anything")));
  EXPECT_FALSE(admit_url(opener, "https://never.example/x", std::string("x")));
  // The default-only entry still admits the URL without a program.
  EXPECT_TRUE(admit_url(opener, "https://never.example/x", std::nullopt));
  // Path entries never match a URL, whatever their pattern.
  EXPECT_FALSE(admit_url(opener, "ftp://x", std::nullopt));
  EXPECT_FALSE(admit_url(OpenerScope{}, "https://example.com", std::nullopt));

  // A deny entry matches only when its program rule admits the request too.
  AccessScope program_deny{{entry("url", "*", ScopeValue{true})},
                           {entry("url", "*", ScopeValue{std::string("evil")})}};
  const OpenerScope by_program = parsed(program_deny);
  EXPECT_FALSE(admit_url(by_program, "https://x", std::string("evil")));
  EXPECT_TRUE(admit_url(by_program, "https://x", std::string("good")));
  EXPECT_TRUE(admit_url(by_program, "https://x", std::nullopt));
}

TEST(AdmitPath, PatternsOverLexicalAbsolutePaths) {
  testing::TempDir dir;
  testing::CurrentDirectory in_dir(dir.path());
  const std::string root = dir.path();
  AccessScope scope{{entry("path", root + "/docs/*"),
                     entry("path", root + "/tools/*", ScopeValue{std::string("viewer")})},
                    {entry("path", root + "/docs/secret*"), entry("url", "*")}};
  const OpenerScope opener = parsed(scope);
  struct Case {
    std::string path;
    std::optional<std::string> program;
    bool admitted;
  };
  const Case cases[] = {
      {root + "/docs/a.txt", {}, true},
      {root + "/docs/sub/b.txt", {}, true},  // "*" also matches "/"
      {"docs/a.txt", {}, true},              // relative to the current directory
      {"./docs/../docs/a.txt", {}, true},
      {root + "/docs/../etc/passwd", {}, false},  // ".." resolved before matching
      {root + "/docs/secret.txt", {}, false},
      {root + "/other.txt", {}, false},
      // Some allow entry admits the program, though not the one whose pattern matched.
      {root + "/docs/a.txt", "viewer", true},
      {root + "/docs/a.txt", "editor", false},
      {"", {}, false},
      {root + std::string("/docs/a\0b", 9), {}, false},
  };
  for (const Case& c : cases) {
    auto admitted = admit_path(opener, c.path, c.program, false);
    ASSERT_TRUE(admitted.ok()) << admitted.message();
    EXPECT_EQ(*admitted, c.admitted) << c.path << " with " << c.program.value_or("(none)");
  }
}

TEST(AdmitPath, LeadingDotAndBadPatterns) {
  AccessScope scope{{entry("path", "/home/*")}, {}};
  const OpenerScope opener = parsed(scope);
  EXPECT_TRUE(*admit_path(opener, "/home/u/.config", std::nullopt, false));
  EXPECT_FALSE(*admit_path(opener, "/home/u/.config", std::nullopt, true));
  EXPECT_TRUE(*admit_path(opener, "/home/u/config", std::nullopt, true));

  AccessScope relative{{entry("path", "docs/*")}, {}};
  auto failed = admit_path(parsed(relative), "/docs/a", std::nullopt, false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "path pattern is not absolute: docs/*");
}

}  // namespace
}  // namespace tavrel::opener
