/*
 * Turns a window's page setting into the address to load and compares the result with the expected
 * text. A page is either relative to the service address or an absolute URL, and two small helpers
 * build these forms for the tests. The table uses a base at the root; separate tests cover a base
 * with a path and an absolute URL that does not parse.
 */
#include "description/resolve_page.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tavrel::description {
namespace {

struct PageCase {
  WindowUrl page;
  std::string_view expected;
};

// The result holds a view and does not own its text, so callers pass string literals, which
// outlive the table.
constexpr WindowUrl relative(std::string_view text) {
  return {.kind = WindowUrl::Kind::RelativePage, .text = text};
}
constexpr WindowUrl absolute(std::string_view text) {
  return {.kind = WindowUrl::Kind::AbsoluteUrl, .text = text};
}

class ResolvePage : public testing::TestWithParam<PageCase> {};

TEST_P(ResolvePage, LoadsTheExpectedAddress) {
  const Result<url::Url> base = url::parse("https://tavrel.school.example/");
  ASSERT_TRUE(base.ok()) << base.message();
  const Result<url::Url> page = resolve_page(GetParam().page, *base);
  // Asserted because the next line dereferences the result.
  ASSERT_TRUE(page.ok()) << page.message();
  EXPECT_EQ(page->href(), GetParam().expected);
}

// The special name is compared before any trimming. "index.html " with a space is therefore not
// special: it goes through URL parsing, which strips the space, and ends as "/index.html".
INSTANTIATE_TEST_SUITE_P(
    Pages, ResolvePage,
    testing::Values(
        // Exactly "index.html" is the service address itself, with nothing appended.
        PageCase{relative("index.html"), "https://tavrel.school.example/"},
        // Anything else is resolved as a relative reference and appended.
        PageCase{relative("./index.html"), "https://tavrel.school.example/index.html"},
        PageCase{relative("Index.html"), "https://tavrel.school.example/Index.html"},
        PageCase{relative("index.html "), "https://tavrel.school.example/index.html"},
        PageCase{relative(" index.html"), "https://tavrel.school.example/index.html"},
        PageCase{relative("index.htm"), "https://tavrel.school.example/index.htm"},
        PageCase{relative("other.html"), "https://tavrel.school.example/other.html"},
        PageCase{relative("sub/page.html"), "https://tavrel.school.example/sub/page.html"},
        PageCase{relative("/sub/index.html"), "https://tavrel.school.example/sub/index.html"},
        PageCase{relative("?q=1"), "https://tavrel.school.example/?q=1"},
        // An absolute URL is loaded as it is, even one naming the service's own index page.
        PageCase{absolute("https://elsewhere.example/start?x=1#top"),
                 "https://elsewhere.example/start?x=1#top"},
        PageCase{absolute("https://tavrel.school.example/index.html"),
                 "https://tavrel.school.example/index.html"}));

TEST(ResolvePageBase, IndexPageKeepsABaseWithAPathUnchanged) {
  const Result<url::Url> base = url::parse("https://app.school.localhost/portal/");
  ASSERT_TRUE(base.ok()) << base.message();
  const Result<url::Url> index = resolve_page(relative("index.html"), *base);
  ASSERT_TRUE(index.ok()) << index.message();
  // The index page means the base as it stands, so the path "/portal/" stays and no file name is
  // added.
  EXPECT_EQ(index->href(), "https://app.school.localhost/portal/");
  const Result<url::Url> other = resolve_page(relative("other.html"), *base);
  ASSERT_TRUE(other.ok()) << other.message();
  // The base path ends in a slash, so the name lands below "portal" and does not replace it.
  EXPECT_EQ(other->href(), "https://app.school.localhost/portal/other.html");
}

TEST(ResolvePageErrors, AnAbsoluteUrlThatDoesNotParseFailsWithTheParserText) {
  const Result<url::Url> base = url::parse("https://tavrel.school.example/");
  ASSERT_TRUE(base.ok()) << base.message();
  const Result<url::Url> page = resolve_page(absolute("https://exa mple/"), *base);
  ASSERT_FALSE(page.ok());
  // Compared with the parser's own message in full, so resolve_page must pass it on without a
  // prefix of its own.
  EXPECT_EQ(page.message(), url::parse("https://exa mple/").message());
}

}  // namespace
}  // namespace tavrel::description
