#include "base/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

using Ids = std::vector<SemVer::Identifier>;

TEST(SemVer, ParsesEveryPart) {
  const auto v = SemVer::parse("1.22.333-alpha.7.x-y+build.007.sha-5");
  ASSERT_TRUE(v.ok()) << v.message();
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 22u);
  EXPECT_EQ(v->patch, 333u);
  EXPECT_EQ(v->pre_release, (Ids{std::string("alpha"), std::uint64_t{7}, std::string("x-y")}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "007", "sha-5"}));
}

TEST(SemVer, ParsesTheProgramVersion) {
  const auto v = SemVer::parse("0.1.1");
  ASSERT_TRUE(v.ok()) << v.message();
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 1u);
  EXPECT_TRUE(v->pre_release.empty());
  EXPECT_TRUE(v->build.empty());
}

TEST(SemVer, NumbersUpToTheLargestUnsigned64BitValue) {
  const auto v = SemVer::parse("18446744073709551615.0.0-18446744073709551615");
  ASSERT_TRUE(v.ok()) << v.message();
  EXPECT_EQ(v->major, 18446744073709551615u);
  EXPECT_EQ(v->pre_release, (Ids{std::uint64_t{18446744073709551615u}}));
  EXPECT_EQ(SemVer::parse("18446744073709551616.0.0").message(),
            "major version number is too large");
  EXPECT_EQ(SemVer::parse("1.0.0-18446744073709551616").message(),
            "numeric pre-release identifier '18446744073709551616' is too large");
}

// Versions that the regular expression suggested in the semver.org FAQ accepts.
TEST(SemVer, AcceptsTheValidListOfTheFaq) {
  const char* valid[] = {
      "0.0.4",
      "1.2.3",
      "10.20.30",
      "1.1.2-prerelease+meta",
      "1.1.2+meta",
      "1.1.2+meta-valid",
      "1.0.0-alpha",
      "1.0.0-beta",
      "1.0.0-alpha.beta",
      "1.0.0-alpha.beta.1",
      "1.0.0-alpha.1",
      "1.0.0-alpha0.valid",
      "1.0.0-alpha.0valid",
      "1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
      "1.0.0-rc.1+build.1",
      "2.0.0-rc.1+build.123",
      "1.2.3-beta",
      "10.2.3-DEV-SNAPSHOT",
      "1.2.3-SNAPSHOT-123",
      "1.0.0",
      "2.0.0",
      "1.1.7",
      "2.0.0+build.1848",
      "2.0.1-alpha.1227",
      "1.0.0-alpha+beta",
      "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
      "1.2.3----R-S.12.9.1--.12+meta",
      "1.2.3----RC-SNAPSHOT.12.9.1--.12",
      "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
      "1.0.0-0A.is.legal",
  };
  for (const char* text : valid) {
    const auto v = SemVer::parse(text);
    ASSERT_TRUE(v.ok()) << text << ": " << v.message();
    // Parsing is exact, so writing the version back gives the same text.
    EXPECT_EQ(v->to_string(), text);
  }
}

// The list's one entry beyond 64 bits is refused with a clear reason rather than wrapped.
TEST(SemVer, RefusesTheFaqEntryBeyond64Bits) {
  EXPECT_EQ(SemVer::parse("99999999999999999999999.999999999999999999.99999999999999999").message(),
            "major version number is too large");
}

// Versions that the same regular expression refuses.
TEST(SemVer, RefusesTheInvalidListOfTheFaq) {
  const char* invalid[] = {
      "1",
      "1.2",
      "1.2.3-0123",
      "1.2.3-0123.0123",
      "1.1.2+.123",
      "+invalid",
      "-invalid",
      "-invalid+invalid",
      "-invalid.01",
      "alpha",
      "alpha.beta",
      "alpha.beta.1",
      "alpha.1",
      "alpha+beta",
      "alpha_beta",
      "alpha.",
      "alpha..",
      "beta",
      "1.0.0-alpha_beta",
      "-alpha.",
      "1.0.0-alpha..",
      "1.0.0-alpha..1",
      "1.0.0-alpha...1",
      "1.0.0-alpha....1",
      "1.0.0-alpha.....1",
      "1.0.0-alpha......1",
      "1.0.0-alpha.......1",
      "01.1.1",
      "1.01.1",
      "1.1.01",
      "1.2.3.DEV",
      "1.2-SNAPSHOT",
      "1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788",
      "1.2-RC-SNAPSHOT",
      "-1.0.3-gamma+b7718",
      "+justmeta",
      "9.8.7+meta+meta",
      "9.8.7-whatever+meta+meta",
      ("99999999999999999999999.999999999999999999.99999999999999999----RC-SNAPSHOT.12.09.1------"
       "--------------------------..12"),
  };
  for (const char* text : invalid) {
    const auto v = SemVer::parse(text);
    EXPECT_FALSE(v.ok()) << text << " parsed as " << v->to_string();
    if (!v.ok()) {
      EXPECT_FALSE(v.message().empty()) << text;
    }
  }
}

struct ErrorCase {
  const char* text;
  const char* message;
};

class SemVerError : public testing::TestWithParam<ErrorCase> {};

TEST_P(SemVerError, NamesWhatIsWrongAndWhere) {
  const auto v = SemVer::parse(GetParam().text);
  ASSERT_FALSE(v.ok()) << GetParam().text;
  EXPECT_EQ(v.message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SemVerError,
    testing::Values(
        ErrorCase{"", "empty version text"},
        ErrorCase{"v1.2.3", "expected major version number, found 'v'"},
        ErrorCase{" 1.2.3", "expected major version number, found ' '"},
        ErrorCase{"1.2.3 ", "unexpected character ' ' after patch version number"},
        ErrorCase{"1.2.3\n", "unexpected character byte 0x0A after patch version number"},
        ErrorCase{"1", "missing minor version number"},
        ErrorCase{"1.", "missing minor version number"},
        ErrorCase{"1.2", "missing patch version number"},
        ErrorCase{"1.2.", "missing patch version number"},
        ErrorCase{"1..3", "expected minor version number, found '.'"},
        ErrorCase{"1.2x.3", "unexpected character 'x' after minor version number"},
        ErrorCase{"1-2.3", "unexpected character '-' after major version number"},
        ErrorCase{"1.2.3.4", "unexpected character '.' after patch version number"},
        ErrorCase{"01.2.3", "invalid leading zero in major version number"},
        ErrorCase{"1.00.3", "invalid leading zero in minor version number"},
        ErrorCase{"1.2.03", "invalid leading zero in patch version number"},
        ErrorCase{"1.2.3-", "empty identifier in pre-release"},
        ErrorCase{"1.2.3-a..b", "empty identifier in pre-release"},
        ErrorCase{"1.2.3-a.", "empty identifier in pre-release"},
        ErrorCase{"1.2.3-+b", "empty identifier in pre-release"},
        ErrorCase{"1.2.3-a_b", "unexpected character '_' in pre-release"},
        ErrorCase{"1.2.3-01", "invalid leading zero in numeric pre-release identifier '01'"},
        ErrorCase{"1.2.3-a.00", "invalid leading zero in numeric pre-release identifier '00'"},
        ErrorCase{"1.2.3+", "empty identifier in build metadata"},
        ErrorCase{"1.2.3+a..b", "empty identifier in build metadata"},
        ErrorCase{"1.2.3+a+b", "unexpected character '+' in build metadata"},
        ErrorCase{"1.2.3+\xC3\xA9", "unexpected character byte 0xC3 in build metadata"}));

TEST(SemVer, EmbeddedNulIsNotAnEnd) {
  using namespace std::string_view_literals;
  EXPECT_EQ(SemVer::parse("1.2.3+a\0b"sv).message(),
            "unexpected character byte 0x00 in build metadata");
  EXPECT_EQ(SemVer::parse("1.2.3-a\0b"sv).message(),
            "unexpected character byte 0x00 in pre-release");
}

SemVer parsed(const char* text) {
  auto v = SemVer::parse(text);
  EXPECT_TRUE(v.ok()) << text << ": " << v.message();
  return v.ok() ? v.value() : SemVer{};
}

TEST(SemVer, PrecedenceFollowsTheExampleChains) {
  const std::vector<std::vector<const char*>> chains = {
      {"1.0.0", "2.0.0", "2.1.0", "2.1.1"},
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
       "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"},
      {"0.9.99", "0.10.0", "1.0.0-0", "1.0.0-1", "1.0.0-2.a", "1.0.0-10", "1.0.0-A", "1.0.0-a",
       "1.0.0-a.0", "1.0.0-a-", "1.0.0"},
  };
  for (const auto& chain : chains) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      for (std::size_t j = 0; j < chain.size(); ++j) {
        const auto order = compare_precedence(parsed(chain[i]), parsed(chain[j]));
        EXPECT_EQ(order, i <=> j) << chain[i] << " vs " << chain[j];
      }
    }
  }
}

TEST(SemVer, BuildMetadataDoesNotAffectPrecedenceButDoesEquality) {
  const SemVer a = parsed("1.0.0-alpha+001");
  const SemVer b = parsed("1.0.0-alpha+exp.sha.5114f85");
  const SemVer c = parsed("1.0.0-alpha");
  EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::equal);
  EXPECT_EQ(compare_precedence(a, c), std::strong_ordering::equal);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == parsed("1.0.0-alpha+001"));
}

TEST(SemVer, ToStringWritesCanonicalText) {
  SemVer v;
  v.major = 3;
  v.minor = 0;
  v.patch = 12;
  EXPECT_EQ(v.to_string(), "3.0.12");
  v.pre_release = {std::string("rc"), std::uint64_t{2}};
  EXPECT_EQ(v.to_string(), "3.0.12-rc.2");
  v.build = {"linux", "x86-64"};
  EXPECT_EQ(v.to_string(), "3.0.12-rc.2+linux.x86-64");
  v.pre_release.clear();
  EXPECT_EQ(v.to_string(), "3.0.12+linux.x86-64");
}

}  // namespace
}  // namespace tavrel
