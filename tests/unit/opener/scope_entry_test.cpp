#include "opener/scope_entry.h"

#include <gtest/gtest.h>

namespace tavrel::opener {
namespace {

using policy::AccessScope;
using policy::ScopeValue;

ScopeValue map(ScopeValue::Map entries) {
  return ScopeValue{std::move(entries)};
}
ScopeValue text(std::string value) {
  return ScopeValue{std::move(value)};
}

TEST(ScopeEntry, UrlAndPathEntriesWithEveryProgramRule) {
  struct Case {
    ScopeValue value;
    bool is_url;
    ProgramRule::Kind kind;
    std::string program;
  };
  const Case cases[] = {
      {map({{"url", text("https://*")}}), true, ProgramRule::Kind::DefaultOnly, ""},
      {map({{"url", text("https://*")}, {"app", ScopeValue{nullptr}}}), true,
       ProgramRule::Kind::DefaultOnly, ""},
      {map({{"url", text("https://*")}, {"app", ScopeValue{true}}}), true,
       ProgramRule::Kind::Always, ""},
      {map({{"url", text("https://*")}, {"app", ScopeValue{false}}}), true,
       ProgramRule::Kind::Never, ""},
      {map({{"url", text("https://*")}, {"app", text("firefox")}}), true, ProgramRule::Kind::Named,
       "firefox"},
      {map({{"path", text("/srv/*")}}), false, ProgramRule::Kind::DefaultOnly, ""},
      {map({{"path", text("/srv/*")}, {"app", text("gimp")}}), false, ProgramRule::Kind::Named,
       "gimp"},
      // Tried as a URL entry first.
      {map({{"url", text("a")}, {"path", text("/b")}}), true, ProgramRule::Kind::DefaultOnly, ""},
      // A `url` that is no string leaves the path reading.
      {map({{"url", ScopeValue{1.0}}, {"path", text("/b")}}), false, ProgramRule::Kind::DefaultOnly,
       ""},
  };
  for (const Case& c : cases) {
    auto entry = parse_scope_entry(c.value);
    ASSERT_TRUE(entry.ok()) << entry.message();
    const ProgramRule& rule =
        c.is_url ? std::get<UrlEntry>(*entry).app : std::get<PathEntry>(*entry).app;
    EXPECT_EQ(std::holds_alternative<UrlEntry>(*entry), c.is_url);
    EXPECT_EQ(rule.kind(), c.kind);
    EXPECT_EQ(rule.program(), c.program);
  }
}

TEST(ScopeEntry, MalformedEntriesFailWithTheScopeDecodingText) {
  const std::string not_entry =
      "error deserializing scope: expected a map with a string `url` or `path`";
  const std::string bad_app =
      "error deserializing scope: `app` must be null, a boolean or a program name";
  const std::pair<ScopeValue, std::string> cases[] = {
      {text("https://*"), not_entry},
      {ScopeValue{nullptr}, not_entry},
      {ScopeValue{ScopeValue::List{text("https://*")}}, not_entry},
      {map({}), not_entry},
      {map({{"uri", text("https://*")}}), not_entry},
      {map({{"url", ScopeValue{true}}}), not_entry},
      {map({{"path", ScopeValue{ScopeValue::Map{}}}}), not_entry},
      {map({{"url", text("https://*")}, {"app", ScopeValue{2.0}}}), bad_app},
      {map({{"path", text("/x")}, {"app", ScopeValue{ScopeValue::List{}}}}), bad_app},
  };
  for (const auto& [value, message] : cases) {
    auto entry = parse_scope_entry(value);
    ASSERT_FALSE(entry.ok());
    EXPECT_EQ(entry.message(), message);
  }
}

TEST(ScopeEntry, ParseScopesKeepsOrderAndNamesTheBadEntry) {
  AccessScope grant{{map({{"url", text("a")}})}, {map({{"path", text("/d")}})}};
  AccessScope family{{map({{"url", text("b")}}), map({{"url", text("c")}})}, {}};
  auto parsed = parse_scopes({&grant, &family});
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  ASSERT_EQ(parsed->allow.size(), 3u);
  EXPECT_EQ(std::get<UrlEntry>(parsed->allow[0]).pattern.pattern(), "a");
  EXPECT_EQ(std::get<UrlEntry>(parsed->allow[2]).pattern.pattern(), "c");
  ASSERT_EQ(parsed->deny.size(), 1u);
  EXPECT_EQ(std::get<PathEntry>(parsed->deny[0]).pattern, "/d");

  AccessScope broken{{map({{"url", text("a")}})}, {map({{"url", text("b")}}), text("c")}};
  auto failed = parse_scopes({&family, &broken});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(),
            "error deserializing scope: deny entry 1: expected a map with a string `url` or "
            "`path`");
}

TEST(ProgramRule, AdmitsAsItsKindSays) {
  const std::optional<std::string> none;
  const std::optional<std::string> firefox = "firefox";
  const std::optional<std::string> other = "Firefox";
  EXPECT_TRUE(ProgramRule::default_only().admits(none));
  EXPECT_FALSE(ProgramRule::default_only().admits(firefox));
  EXPECT_TRUE(ProgramRule::always().admits(none));
  EXPECT_TRUE(ProgramRule::always().admits(firefox));
  EXPECT_FALSE(ProgramRule::never().admits(none));
  EXPECT_FALSE(ProgramRule::never().admits(firefox));
  EXPECT_FALSE(ProgramRule::named("firefox").admits(none));
  EXPECT_TRUE(ProgramRule::named("firefox").admits(firefox));
  EXPECT_FALSE(ProgramRule::named("firefox").admits(other));
}

}  // namespace
}  // namespace tavrel::opener
