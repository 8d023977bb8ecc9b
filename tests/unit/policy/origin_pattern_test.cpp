/*
 * Checks how make_origin_pattern turns an origin's text into a URL pattern and which pages that
 * pattern accepts. Parts the text leaves empty are widened to "*", so an origin covers all of its
 * pages, while a path that was given keeps its limits. Bad text comes back as an error value.
 */
#include "policy/origin_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "base/url/url.h"

namespace tavrel::policy {
namespace {

bool matches(const OriginPattern& pattern, const std::string& page) {
  auto url = url::parse(page);
  EXPECT_TRUE(url.ok()) << page;
  // The parsed address is read only after ok() holds; a page that fails to parse counts as no
  // match.
  return url.ok() && pattern.pattern->test(*url);
}

TEST(OriginPattern, SchemeAndHostMatchEveryPathQueryAndFragment) {
  auto pattern = make_origin_pattern("https://tavrel.school.example");
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  EXPECT_EQ(pattern->text, "https://tavrel.school.example");
  EXPECT_EQ(pattern->pattern->pathname(), "*");
  EXPECT_EQ(pattern->pattern->search(), "*");
  EXPECT_EQ(pattern->pattern->hash(), "*");
  EXPECT_TRUE(matches(*pattern, "https://tavrel.school.example/"));
  EXPECT_TRUE(matches(*pattern, "https://tavrel.school.example/a/b/c?x=1&y#frag"));
  EXPECT_FALSE(matches(*pattern, "http://tavrel.school.example/"));
  EXPECT_FALSE(matches(*pattern, "https://other.school.example/"));
}

// Left as "/", the path would accept only the root page.
TEST(OriginPattern, TrailingSlashIsWidenedToo) {
  auto pattern = make_origin_pattern("https://tavrel.school.example/");
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  EXPECT_EQ(pattern->pattern->pathname(), "*");
  EXPECT_TRUE(matches(*pattern, "https://tavrel.school.example/deep/page"));
}

TEST(OriginPattern, EmptyQueryAndFragmentAreWidened) {
  auto pattern = make_origin_pattern("https://tavrel.school.example/?#");
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  EXPECT_EQ(pattern->pattern->pathname(), "*");
  EXPECT_EQ(pattern->pattern->search(), "*");
  EXPECT_EQ(pattern->pattern->hash(), "*");
  EXPECT_TRUE(matches(*pattern, "https://tavrel.school.example/list?term=2#week"));
}

// "*" may span several labels, as in "a.b", but the dot after it is required. That excludes both
// "school.example" and "evilschool.example".
TEST(OriginPattern, WildcardSubdomainNeedsALabel) {
  auto pattern = make_origin_pattern("https://*.school.example");
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  EXPECT_TRUE(matches(*pattern, "https://a.school.example/x?y#z"));
  EXPECT_TRUE(matches(*pattern, "https://a.b.school.example/"));
  EXPECT_FALSE(matches(*pattern, "https://school.example/"));
  EXPECT_FALSE(matches(*pattern, "https://evilschool.example/"));
  EXPECT_FALSE(matches(*pattern, "http://a.school.example/"));
}

TEST(OriginPattern, AGivenPathStaysAsWritten) {
  auto pattern = make_origin_pattern("https://tavrel.school.example/classes/*");
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  EXPECT_EQ(pattern->pattern->pathname(), "/classes/*");
  EXPECT_TRUE(matches(*pattern, "https://tavrel.school.example/classes/7"));
  EXPECT_FALSE(matches(*pattern, "https://tavrel.school.example/admin"));
}

// The group is never closed, and the message has to quote the text so that the faulty pattern can
// be found.
TEST(OriginPattern, InvalidPatternIsAnError) {
  auto pattern = make_origin_pattern("https://(");
  ASSERT_FALSE(pattern.ok());
  EXPECT_NE(pattern.message().find("https://("), std::string::npos);
}

}  // namespace
}  // namespace tavrel::policy
