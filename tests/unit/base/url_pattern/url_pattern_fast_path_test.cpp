// The direct comparisons chosen for common pattern shapes against the general machine compiled
// from the same part list: both must agree on every match and every group.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/url/url_pattern_matcher.h"
#include "base/url/url_pattern_parts.h"

namespace tavrel::url::pattern {
namespace {

using Groups = std::vector<std::optional<std::string>>;
using Strategy = ComponentMatcher::Strategy;

Part fixed(std::string value, Modifier modifier = Modifier::None) {
  Part p;
  p.type = PartType::FixedText;
  p.value = std::move(value);
  p.modifier = modifier;
  return p;
}

Part wildcard(std::string prefix = "", std::string suffix = "",
              Modifier modifier = Modifier::None) {
  Part p;
  p.type = PartType::FullWildcard;
  p.name = "0";
  p.prefix = std::move(prefix);
  p.suffix = std::move(suffix);
  p.modifier = modifier;
  return p;
}

Part segment() {
  Part p;
  p.type = PartType::SegmentWildcard;
  p.name = "s";
  return p;
}

struct FastPathOutcome {
  bool matched = false;
  Groups groups;
  bool operator==(const FastPathOutcome&) const = default;
};

std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string describe_fast_path(const FastPathOutcome& o) {
  if (!o.matched) return "no match";
  std::string s = "match";
  for (const auto& g : o.groups)
    s += g ? " \"" + printable(*g) + "\"" : " undefined";
  return s;
}

FastPathOutcome outcome(const ComponentMatcher& matcher, const std::string& input) {
  FastPathOutcome o;
  o.matched = matcher.exec(input, &o.groups);
  EXPECT_EQ(o.matched, matcher.matches(input))
      << "exec and matches disagree on \"" << printable(input) << "\"";
  if (!o.matched) o.groups.clear();
  return o;
}

struct Compiled {
  ComponentMatcher fast;
  ComponentMatcher general;
};

Compiled compile_both(const std::vector<Part>& parts, const Options& options) {
  auto fast = ComponentMatcher::compile(parts, options);
  auto general = ComponentMatcher::compile(parts, options, Strategy::General);
  EXPECT_TRUE(fast.ok());
  EXPECT_TRUE(general.ok());
  if (!fast.ok() || !general.ok()) return {};
  EXPECT_FALSE(general->uses_direct_comparison());
  return Compiled{std::move(fast.value()), std::move(general.value())};
}

// Returns how many inputs matched, so that callers can tell the comparison was not vacuous.
int expect_same(const std::vector<Part>& parts, const Options& options,
                const std::vector<std::string>& inputs) {
  const Compiled c = compile_both(parts, options);
  int matched = 0;
  for (const std::string& input : inputs) {
    const FastPathOutcome want = outcome(c.general, input);
    const FastPathOutcome got = outcome(c.fast, input);
    EXPECT_EQ(got, want) << "input \"" << printable(input) << "\": got " << describe_fast_path(got)
                         << ", want " << describe_fast_path(want) << " (ignore case "
                         << options.ignore_case << ", " << parts.size() << " parts)";
    if (want.matched) ++matched;
  }
  return matched;
}

TEST(UrlPatternFastPath, CommonShapesCompileToDirectComparisons) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    bool direct;
  };
  const std::vector<Case> cases = {
      {"no parts", {}, true},
      {"fixed text", {fixed("app.host.example")}, true},
      {"lone wildcard", {wildcard()}, true},
      {"prefix and wildcard", {fixed("/app"), wildcard("/")}, true},
      {"wildcard and suffix", {wildcard(), fixed(".school.example")}, true},
      {"prefix, wildcard, suffix", {fixed("a"), wildcard("{", "}"), fixed("z")}, true},
      {"prefix starting inside a character", {fixed("\x80"), wildcard()}, true},
      {"two wildcards", {wildcard(), fixed("."), wildcard()}, false},
      {"optional wildcard", {wildcard("", "", Modifier::Optional)}, false},
      {"repeated wildcard", {wildcard("/", "", Modifier::OneOrMore)}, false},
      {"optional text", {fixed("a", Modifier::Optional), wildcard()}, false},
      {"segment wildcard", {segment(), fixed(".example")}, false},
      {"suffix starting inside a character", {wildcard(), fixed("\x80x")}, false},
      {"wildcard's own suffix inside a character", {wildcard("", "\xA9")}, false},
  };
  for (const Case& c : cases) {
    auto m = ComponentMatcher::compile(c.parts, kHostnameOptions);
    ASSERT_TRUE(m.ok()) << c.what;
    EXPECT_EQ(m->uses_direct_comparison(), c.direct) << c.what;
  }
}

TEST(UrlPatternFastPath, HandPickedEdgesMatchAsTheMachineDoes) {
  struct Case {
    std::vector<Part> parts;
    bool ignore_case;
    std::string input;
    std::optional<Groups> want;  // nullopt: no match
  };
  const std::vector<Case> cases = {
      {{wildcard(), fixed(".school.example")}, false, "other.school.example", Groups{"other"}},
      {{wildcard(), fixed(".school.example")}, false, ".school.example", Groups{""}},
      {{wildcard(), fixed(".school.example")}, false, "school.example", std::nullopt},
      {{wildcard(), fixed(".school.example")}, false, "a.b.school.example", Groups{"a.b"}},
      {{wildcard(), fixed(".school.example")}, false, "OTHER.School.Example", std::nullopt},
      {{wildcard(), fixed(".school.example")}, true, "OTHER.School.Example", Groups{"OTHER"}},
      {{wildcard(), fixed(".school.example")}, false, "a\n.school.example", std::nullopt},
      {{wildcard(), fixed(".school.example")},
       false,
       "\xC3\xA9.school.example",
       Groups{"\xC3\xA9"}},
      // Prefix and suffix may not share input bytes.
      {{fixed("ab"), wildcard(), fixed("ba")}, false, "aba", std::nullopt},
      {{fixed("ab"), wildcard(), fixed("ba")}, false, "abba", Groups{""}},
      {{fixed("ab"), wildcard(), fixed("ba")}, false, "abxba", Groups{"x"}},
      {{fixed("ab"), wildcard(), fixed("ba")}, true, "ABxBA", Groups{"x"}},
      {{fixed("/app"), wildcard("/")}, false, "/app/", Groups{""}},
      {{fixed("/app"), wildcard("/")}, false, "/app", std::nullopt},
      {{fixed("/app"), wildcard("/")}, false, "/app/x\r", std::nullopt},
      {{fixed("/app"), wildcard("/")}, false, "/app/\xE2\x80\xA8", std::nullopt},
      {{fixed("/app"), wildcard("/")}, false, "/app/\xE2\x80\xAA", Groups{"\xE2\x80\xAA"}},
      // A terminator cut short by the end is malformed, not a terminator.
      {{fixed("/app"), wildcard("/")}, false, "/app/\xE2\x80", Groups{"\xE2\x80"}},
      {{wildcard()}, false, "x\xE2\x80\xA9y", std::nullopt},
      {{wildcard()}, false, "\xFF\xC3", Groups{"\xFF\xC3"}},
      {{fixed("Host")}, true, "hOST", Groups{}},
      {{fixed("Host")}, false, "hOST", std::nullopt},
      // Case folding stays ASCII: a non-ASCII letter only matches itself.
      {{fixed("\xC3\xA9"), wildcard()}, true, "\xC3\x89x", std::nullopt},
  };
  for (const Case& c : cases) {
    Options options = kHostnameOptions;
    options.ignore_case = c.ignore_case;
    const Compiled m = compile_both(c.parts, options);
    ASSERT_TRUE(m.fast.uses_direct_comparison()) << printable(c.input);
    const FastPathOutcome want{c.want.has_value(), c.want.value_or(Groups{})};
    EXPECT_EQ(outcome(m.fast, c.input), want) << printable(c.input);
    EXPECT_EQ(outcome(m.general, c.input), want) << printable(c.input);
  }
}

TEST(UrlPatternFastPath, AgreesWithTheMachineOnGeneratedShapesAndInputs) {
  // Pieces chosen to meet the edges: case, terminators whole and cut short, well-formed and
  // malformed multi-byte characters, and lone continuation bytes.
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "b",
                                           ".",
                                           "/",
                                           "\n",
                                           "\r",
                                           "\xE2\x80\xA8",
                                           "\xE2\x80\xA9",
                                           "\xE2\x80",
                                           "\xC3\xA9",
                                           "\xC3",
                                           "\x80",
                                           "\xA8",
                                           "\xF0\x9F\x98\x80",
                                           "z"};
  std::mt19937 rng(20261218);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const auto text = [&](std::size_t max_pieces) {
    std::string s;
    for (std::size_t k = pick(max_pieces + 1); k > 0; --k)
      s += pieces[pick(pieces.size())];
    return s;
  };
  const Options shapes_options[] = {kHostnameOptions, kPathnameOptions, kDefaultOptions};
  int direct = 0;
  int matched = 0;
  for (int i = 0; i < 3000; ++i) {
    std::vector<Part> parts;
    for (std::size_t k = pick(5); k > 0; --k) {
      const std::size_t kind = pick(10);
      if (kind < 5) {
        parts.push_back(fixed(text(2)));
      } else if (kind < 9) {
        parts.push_back(wildcard(pick(2) ? text(1) : "", pick(2) ? text(1) : ""));
      } else {
        parts.push_back(wildcard("", "", Modifier::Optional));
      }
    }
    Options options = shapes_options[pick(3)];
    options.ignore_case = pick(2) == 0;
    // Inputs that follow the parts, with case flips and stray pieces, so that many match.
    std::vector<std::string> inputs;
    for (int n = 0; n < 12; ++n) {
      std::string input;
      for (const Part& p : parts) {
        input += p.prefix;
        if (p.type == PartType::FixedText) input += p.value;
        if (p.type == PartType::FullWildcard) input += text(3);
        input += p.suffix;
        if (pick(8) == 0) input += pieces[pick(pieces.size())];
      }
      if (pick(4) == 0) {
        for (char& c : input) {
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
      }
      inputs.push_back(input);
    }
    inputs.push_back(text(4));
    auto fast = ComponentMatcher::compile(parts, options);
    ASSERT_TRUE(fast.ok());
    if (fast->uses_direct_comparison()) ++direct;
    matched += expect_same(parts, options, inputs);
  }
  // The generator must reach the direct comparisons and inputs that match them.
  EXPECT_GT(direct, 1000);
  EXPECT_GT(matched, 5000);
}

}  // namespace
}  // namespace tavrel::url::pattern
