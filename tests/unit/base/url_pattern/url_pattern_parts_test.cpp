// Tokenizer and part parser: token streams, the errors of the strict policy and their lenient
// counterparts, and the parts a compound pattern produces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/url/url_pattern_parts.h"
#include "base/url/url_pattern_tokenizer.h"

namespace tavrel::url::pattern {
namespace {

Result<std::string> as_is(std::string_view s) {
  return std::string(s);
}

std::string token_summary(const std::vector<Token>& tokens) {
  static const char* const kNames[] = {"open", "close", "regexp", "name", "char",
                                       "esc",  "mod",   "ast",    "end",  "invalid"};
  std::string s;
  for (const Token& t : tokens) {
    s += kNames[static_cast<int>(t.type)];
    s += "(" + std::string(t.value) + ")@" + std::to_string(t.index) + " ";
  }
  return s;
}

TEST(UrlPatternTokenizer, SplitsEveryKindOfToken) {
  auto tokens = tokenize("/:id(\\d+)?{a}*\\:+", TokenizePolicy::Strict);
  ASSERT_TRUE(tokens.ok());
  EXPECT_EQ(token_summary(tokens.value()),
            "char(/)@0 name(id)@1 regexp(\\d+)@4 mod(?)@9 open({)@10 char(a)@11 close(})@12 "
            "ast(*)@13 esc(:)@14 mod(+)@16 end()@17 ");
}

TEST(UrlPatternTokenizer, NamesFollowIdentifierRules) {
  // A name may hold non-ASCII identifier characters but not start with a digit.
  auto tokens = tokenize(":caf\xC3\xA9_1$", TokenizePolicy::Strict);
  ASSERT_TRUE(tokens.ok());
  EXPECT_EQ(token_summary(tokens.value()), "name(caf\xC3\xA9_1$)@0 end()@9 ");
  EXPECT_FALSE(tokenize(":1a", TokenizePolicy::Strict).ok());
}

TEST(UrlPatternTokenizer, StrictFailsWhereLenientMarksInvalidCharacters) {
  struct Row {
    const char* input;
    const char* lenient;
  };
  const Row rows[] = {
      {"a\\", "char(a)@0 invalid(\\)@1 end()@2 "},
      {"a:", "char(a)@0 invalid(:)@1 end()@2 "},
      {"(a", "invalid(()@0 char(a)@1 end()@2 "},
      {"()", "invalid(()@0 char())@1 end()@2 "},
      {"(?a)", "invalid(()@0 mod(?)@1 char(a)@2 char())@3 end()@4 "},
      {"(a(b))", "invalid(()@0 char(a)@1 regexp(b)@2 char())@5 end()@6 "},
      {"(\xC3\xA9)", "invalid(()@0 char(\xC3\xA9)@1 char())@3 end()@4 "},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(tokenize(row.input, TokenizePolicy::Strict).ok()) << row.input;
    auto lenient = tokenize(row.input, TokenizePolicy::Lenient);
    ASSERT_TRUE(lenient.ok()) << row.input;
    EXPECT_EQ(token_summary(lenient.value()), row.lenient) << row.input;
  }
}

TEST(UrlPatternParser, BuildsPartsWithPrefixesSuffixesAndModifiers) {
  auto parts = parse_pattern_string("/books/:id?{-:ed(\\d+)x}*/*", kPathnameOptions, as_is);
  ASSERT_TRUE(parts.ok()) << parts.message();
  const auto& p = parts.value();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].type, PartType::FixedText);
  EXPECT_EQ(p[0].value, "/books");
  EXPECT_EQ(p[1].type, PartType::SegmentWildcard);
  EXPECT_EQ(p[1].name, "id");
  EXPECT_EQ(p[1].prefix, "/");
  EXPECT_EQ(p[1].modifier, Modifier::Optional);
  EXPECT_EQ(p[2].type, PartType::Regexp);
  EXPECT_EQ(p[2].name, "ed");
  EXPECT_EQ(p[2].value, "\\d+");
  EXPECT_EQ(p[2].prefix, "-");
  EXPECT_EQ(p[2].suffix, "x");
  EXPECT_EQ(p[2].modifier, Modifier::ZeroOrMore);
  EXPECT_EQ(p[3].type, PartType::FullWildcard);
  EXPECT_EQ(p[3].name, "0");
  EXPECT_EQ(p[3].prefix, "/");
  EXPECT_EQ(generate_pattern_string(p, kPathnameOptions), "/books/:id?{-:ed(\\d+)x}*/*");
}

TEST(UrlPatternParser, RejectsMalformedPatterns) {
  for (const char* bad : {"/:a/:a", "{a", "a}", "{{a}}", "/:a??", "(a)(b", "**("}) {
    EXPECT_FALSE(parse_pattern_string(bad, kPathnameOptions, as_is).ok()) << bad;
  }
}

TEST(UrlPatternParser, EncodingFailuresFailTheParse) {
  auto reject_x = [](std::string_view s) -> Result<std::string> {
    if (s.find('x') != std::string_view::npos) return make_error("x");
    return std::string(s);
  };
  EXPECT_TRUE(parse_pattern_string("/a/:b", kPathnameOptions, reject_x).ok());
  EXPECT_FALSE(parse_pattern_string("/x/:b", kPathnameOptions, reject_x).ok());
  EXPECT_FALSE(parse_pattern_string("{x:b}", kPathnameOptions, reject_x).ok());
}

}  // namespace
}  // namespace tavrel::url::pattern
