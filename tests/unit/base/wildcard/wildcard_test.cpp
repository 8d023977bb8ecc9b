/*
 * Checks a compiled wildcard pattern against whole texts in two ways: tables of hand-written
 * cases, and an exhaustive comparison with a small recursive matcher. Each table row becomes a
 * Case, which one shared test body compiles and matches under the row's options. The comparison
 * tests build short patterns and texts from small alphabets, run both matchers on each pair and
 * count the disagreements. Two further tests cover long texts with many stars and what a pattern
 * keeps when copied, moved or assigned. A change to the matching rules has to be made in the
 * tables and in the recursive matcher alike.
 */
#include "base/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrel {
namespace {

// Empty braces leave both options at their defaults, and the tables count on these being off: here
// a star takes the slashes of "a/b/c" and the first dot of ".hidden".
constexpr WildcardOptions kPlain{};
constexpr WildcardOptions kSeparator{.require_literal_separator = true};
constexpr WildcardOptions kLeadingDot{.require_literal_leading_dot = true};
// Designated initializers must follow the declaration order of the members, so the dot option
// stays before the separator option.
constexpr WildcardOptions kBoth{.require_literal_leading_dot = true,
                                .require_literal_separator = true};

// Pattern and text are plain pointers without a length, so a row cannot hold a text with a NUL
// byte inside it.
struct Case {
  const char* pattern;
  const char* text;
  WildcardOptions options;
  bool expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failed case would be shown as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << "pattern \"" << c.pattern << "\" text \"" << c.text << "\" dot "
      << c.options.require_literal_leading_dot << " sep " << c.options.require_literal_separator;
}

class WildcardCase : public testing::TestWithParam<Case> {};

TEST_P(WildcardCase, Matches) {
  const Case& c = GetParam();
  EXPECT_EQ(Wildcard(c.pattern, c.options).matches(c.text), c.expected);
}

// The pattern must cover the whole text: "abc" fails on "ab", "abcd" and "xabc" alike. Letter case
// counts.
INSTANTIATE_TEST_SUITE_P(
    Literals, WildcardCase,
    testing::Values(Case{"", "", kPlain, true}, Case{"", "a", kPlain, false},
                    Case{"abc", "abc", kPlain, true}, Case{"abc", "abd", kPlain, false},
                    Case{"abc", "ab", kPlain, false}, Case{"abc", "abcd", kPlain, false},
                    Case{"abc", "xabc", kPlain, false}, Case{"ABC", "abc", kPlain, false},
                    Case{"main", "main", kPlain, true}, Case{"main", "main2", kPlain, false},
                    // No escape character: a backslash is literal.
                    Case{"\\*", "\\abc", kPlain, true}, Case{"\\*", "*", kPlain, false}));

// A star must be able to give up its first stopping place. For "a*b" on "abab" the first "b"
// leaves "ab" unmatched, so the star has to take "ba" and let the last "b" match.
INSTANTIATE_TEST_SUITE_P(
    QuestionAndStar, WildcardCase,
    testing::Values(Case{"a?c", "abc", kPlain, true}, Case{"a?c", "ac", kPlain, false},
                    Case{"a?c", "abbc", kPlain, false}, Case{"?", "", kPlain, false},
                    Case{"*", "", kPlain, true}, Case{"*", "a/b/c", kPlain, true},
                    Case{"a*", "a", kPlain, true}, Case{"*a", "bba", kPlain, true},
                    Case{"*a", "bab", kPlain, false}, Case{"a*b*c", "axxbyyc", kPlain, true},
                    Case{"a*b*c", "axxbyy", kPlain, false}, Case{"a*b", "abab", kPlain, true},
                    Case{"*ab*ab", "xabyab", kPlain, true}, Case{"**a**", "a", kPlain, true},
                    Case{"https://*", "https://host/path?q#f", kPlain, true},
                    Case{"https://*", "http://host/", kPlain, false},
                    Case{"mailto:*", "mailto:", kPlain, true},
                    Case{"tel:*", "TEL:123", kPlain, false},
                    Case{"*.txt", "dir/notes.txt", kPlain, true},
                    Case{"*.txt", "notes.txt.bak", kPlain, false}));

// A set stands for exactly one character, so even a negated set fails on empty text. In "[]-a]"
// the first "]" is the low end of a range from 0x5D to 0x61, which holds "^" (0x5E).
INSTANTIATE_TEST_SUITE_P(
    Sets, WildcardCase,
    testing::Values(Case{"[abc]", "b", kPlain, true}, Case{"[abc]", "d", kPlain, false},
                    Case{"[abc]", "", kPlain, false}, Case{"[abc]", "ab", kPlain, false},
                    Case{"[a-z]x", "qx", kPlain, true}, Case{"[a-z]x", "Qx", kPlain, false},
                    Case{"[a-cx-z]", "y", kPlain, true}, Case{"[a-cx-z]", "m", kPlain, false},
                    Case{"[!a-z]", "Q", kPlain, true}, Case{"[!a-z]", "q", kPlain, false},
                    Case{"[!a-z]", "", kPlain, false},
                    // "]" right after "[" or "[!" is a member.
                    Case{"[]]", "]", kPlain, true}, Case{"[]a]", "a", kPlain, true},
                    Case{"[]a]", "b", kPlain, false}, Case{"[!]]", "a", kPlain, true},
                    Case{"[!]]", "]", kPlain, false}, Case{"[]-a]", "^", kPlain, true},
                    // "-" first or last is a member.
                    Case{"[a-]", "-", kPlain, true}, Case{"[-a]", "-", kPlain, true},
                    Case{"[-a]", "b", kPlain, false},
                    // A reversed range holds nothing.
                    Case{"[z-a]", "m", kPlain, false}, Case{"[z-a]", "z", kPlain, false},
                    // "!" elsewhere than first is a member; "*" and "?" inside a set are members.
                    Case{"[a!]", "!", kPlain, true}, Case{"[*?]", "*", kPlain, true},
                    Case{"[*?]", "x", kPlain, false}));

// Only the bracket turns literal; what follows keeps its meaning. In "[*" the star still matches
// "anything", while in "[]" the "]" would be the set's first member, so nothing closes it.
INSTANTIATE_TEST_SUITE_P(
    UnclosedBracketIsLiteral, WildcardCase,
    testing::Values(Case{"[abc", "[abc", kPlain, true}, Case{"[abc", "a", kPlain, false},
                    Case{"[", "[", kPlain, true}, Case{"a[", "a[", kPlain, true},
                    Case{"[!", "[!", kPlain, true}, Case{"[]", "[]", kPlain, true},
                    Case{"[?", "[x", kPlain, true}, Case{"[*", "[anything", kPlain, true},
                    Case{"[a-", "[a-", kPlain, true}));

// Matching goes by character, not by byte. In "\xC3\x28" the second byte cannot continue the
// first, so the text counts as two characters. A stray byte 0xFF is not the character U+00FF,
// which is why the last row fails.
INSTANTIATE_TEST_SUITE_P(
    Utf8, WildcardCase,
    testing::Values(
        Case{"?", "\xC3\xA9", kPlain, true},                              // é
        Case{"??", "\xC3\xA9", kPlain, false},                            // é is one character
        Case{"caf?", "caf\xC3\xA9", kPlain, true},                        // café
        Case{"?\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", kPlain, true},  // ?本 / 日本
        Case{"?", "\xF0\x9F\x98\x80", kPlain, true},                      // U+1F600, four bytes
        Case{"[\xC3\xA9]", "\xC3\xA9", kPlain, true},                     // [é]
        Case{"[\xC3\xA9]", "\xC3", kPlain, false},
        Case{"[\xC3\xA0-\xC3\xBC]", "\xC3\xA9", kPlain, true},  // [à-ü] / é
        Case{"[\xC3\xA0-\xC3\xBC]", "e", kPlain, false}, Case{"[!a]", "\xE6\x9C\xAC", kPlain, true},
        Case{"x*\xC3\xA9", "x\xC3\xA0\xC3\xA9", kPlain, true},
        // Bytes outside valid UTF-8 are one character each.
        Case{"?", "\xFF", kPlain, true}, Case{"??", "\xC3\x28", kPlain, true},
        Case{"?", "\xC3", kPlain, true}, Case{"?", "\xC0\xAF", kPlain, false},  // overlong
        Case{"??", "\xC0\xAF", kPlain, true}, Case{"\xFF", "\xFF", kPlain, true},
        Case{"[\xFF]", "\xFF", kPlain, true}, Case{"[\xFF]", "\xC3\xBF", kPlain, false}));

INSTANTIATE_TEST_SUITE_P(
    Separator, WildcardCase,
    testing::Values(Case{"*", "a/b", kSeparator, false}, Case{"*", "ab", kSeparator, true},
                    Case{"a?b", "a/b", kSeparator, false}, Case{"[!x]", "/", kSeparator, false},
                    Case{"[/]", "/", kSeparator, false}, Case{"*/*", "a/b", kSeparator, true},
                    Case{"*/*", "a/b/c", kSeparator, false}, Case{"*a/*", "aa/x", kSeparator, true},
                    Case{"a/*/c", "a/b/c", kSeparator, true},
                    Case{"a/*/c", "a/b/d/c", kSeparator, false}, Case{"*", "a/b", kPlain, true},
                    Case{"a?b", "a/b", kPlain, true}));

INSTANTIATE_TEST_SUITE_P(
    LeadingDot, WildcardCase,
    testing::Values(
        Case{"*", ".hidden", kLeadingDot, false}, Case{"?hidden", ".hidden", kLeadingDot, false},
        Case{"[.]hidden", ".hidden", kLeadingDot, false},
        Case{"[!a]hidden", ".hidden", kLeadingDot, false}, Case{".*", ".hidden", kLeadingDot, true},
        Case{"*", "a.b", kLeadingDot, true}, Case{"a/*", "a/.b", kLeadingDot, false},
        Case{"a/.*", "a/.b", kLeadingDot, true}, Case{"*", "a/.b", kLeadingDot, false},
        Case{"*", "a/b", kLeadingDot, true}, Case{"*", ".hidden", kPlain, true},
        // An earlier star must pass "/." by giving the dot to a later literal ".".
        Case{"*.*b", "x.y/.zb", kLeadingDot, true}, Case{"*.*b", "x.y/.zc", kLeadingDot, false},
        Case{"*.b", "a/.b", kLeadingDot, true}, Case{"*/.*", "a/b/.c", kLeadingDot, true},
        Case{"*/.*", "a/.b/.c", kLeadingDot, false}, Case{"*/.*", "a/.b/.c", kPlain, true},
        Case{"*/*", "a/.b", kBoth, false}, Case{"*/.*", "a/.b", kBoth, true},
        Case{".*/*", ".a/b", kBoth, true}));

// Whole-pattern backtracking would take exponential time here; a hang fails the test run.
TEST(Wildcard, ManyStarsOnLongTextFinishes) {
  const std::string text(20000, 'a');
  // The text has no "b", so a matcher that retried each way of sharing the text among eight stars
  // would have to exhaust them all before giving up.
  EXPECT_FALSE(Wildcard("a*a*a*a*a*a*a*a*b").matches(text));
  EXPECT_TRUE(Wildcard("a*a*a*a*a*a*a*a*a").matches(text));
  // The same check with the dot rule on. Just the first of the 5000 dots is leading, since the
  // others follow a dot and not a slash.
  EXPECT_FALSE(Wildcard("*.*.*.*.*b", kLeadingDot).matches(std::string(5000, '.') + "c"));
}

TEST(Wildcard, CopiesAndMovesKeepTheCompiledPattern) {
  Wildcard original("https://*.example/[a-c]?");
  Wildcard copy = original;
  EXPECT_EQ(copy.pattern(), "https://*.example/[a-c]?");
  EXPECT_TRUE(copy.matches("https://x.example/bz"));
  Wildcard moved = std::move(original);
  EXPECT_TRUE(moved.matches("https://x.example/cz"));
  EXPECT_FALSE(moved.matches("https://x.example/dz"));
  Wildcard assigned("nothing");
  // The copy is used again after the original was moved from, so it must not depend on the
  // original's contents.
  assigned = copy;
  EXPECT_TRUE(assigned.matches("https://y.example/az"));
  // Assignment from a temporary must replace the pattern completely: the address that matched two
  // lines earlier no longer does.
  assigned = Wildcard("other", kSeparator);
  EXPECT_TRUE(assigned.matches("other"));
  EXPECT_FALSE(assigned.matches("https://y.example/az"));
}

// An independent, plainly recursive reading of the rules, for ASCII text: slow, but simple
// enough to trust, and used to check the compiled matcher over every short combination.
class Reference {
 public:
  Reference(std::string pattern, WildcardOptions options)
      : p_(std::move(pattern)), options_(options) {}

  bool matches(const std::string& text) {
    // The text is kept in a member so that the recursion passes just two indexes. This makes the
    // method non-const, and the object serves one text at a time.
    t_ = text;
    return match(0, 0);
  }

 private:
  // Asked before a star, a "?" or a set takes a character, but not for literals, which is how a
  // written "/" or "." still matches. The index must lie inside the text.
  bool may_take(std::size_t ti) const {
    if (options_.require_literal_separator && t_[ti] == '/') return false;
    // The test for index 0 comes first because it keeps the look at the preceding character inside
    // the text.
    if (options_.require_literal_leading_dot && t_[ti] == '.' && (ti == 0 || t_[ti - 1] == '/')) {
      return false;
    }
    return true;
  }

  // Returns the index past the "]" closing the set at `pi`, or 0 when there is none.
  std::size_t set_end(std::size_t pi) const {
    // A "]" in first place, or right after "!", is stepped over as a member before the search. For
    // "[]a]" the search starts at index 2, finds the bracket at 3 and returns 4.
    std::size_t i = pi + 1;
    if (i < p_.size() && p_[i] == '!') ++i;
    if (i < p_.size() && p_[i] == ']') ++i;
    const std::size_t close = p_.find(']', i);
    return close == std::string::npos ? 0 : close + 1;
  }

  // Expects the end index from set_end, so the closing bracket sits at end - 1 and is never read
  // as a member.
  bool in_set(std::size_t pi, std::size_t end, char c) const {
    std::size_t i = pi + 1;
    const bool negated = p_[i] == '!';
    if (negated) ++i;
    bool found = false;
    for (; i < end - 1; ++i) {
      // A range needs its upper end before the closing bracket. In "[a-]" that end would be the
      // bracket itself, so "a" and "-" count as single members.
      if (i + 2 < end - 1 && p_[i + 1] == '-') {
        found = found || (p_[i] <= c && c <= p_[i + 2]);
        // Together with the loop's own step this passes all three characters of the range.
        i += 2;
      } else {
        found = found || p_[i] == c;
      }
    }
    return found != negated;
  }

  bool match(std::size_t pi, std::size_t ti) const {
    if (pi == p_.size()) return ti == t_.size();
    const char pc = p_[pi];
    if (pc == '*') {
      // The star either ends here, or takes one character and stays in force. Each call advances
      // one of the two indexes, so the recursion ends.
      return match(pi + 1, ti) || (ti < t_.size() && may_take(ti) && match(pi, ti + 1));
    }
    // This has to come after the star, which can match an empty rest: "a*" fits "a".
    if (ti == t_.size()) return false;
    if (pc == '?') return may_take(ti) && match(pi + 1, ti + 1);
    if (pc == '[') {
      // An unclosed bracket gives 0 and falls through to the literal comparison below.
      if (const std::size_t end = set_end(pi); end != 0) {
        return may_take(ti) && in_set(pi, end, t_[ti]) && match(end, ti + 1);
      }
    }
    return pc == t_[ti] && match(pi + 1, ti + 1);
  }

  std::string p_, t_;
  WildcardOptions options_;
};

// Returns the empty string and all strings up to the maximum length, shortest first. The
// characters of the alphabet must differ, or strings would repeat.
std::vector<std::string> all_strings(const std::string& alphabet, std::size_t max_length) {
  std::vector<std::string> out{""};
  // The list grows while it is walked, so it is read by index: an iterator would not survive a
  // reallocation.
  for (std::size_t start = 0; start < out.size(); ++start) {
    if (out[start].size() == max_length) continue;
    for (char c : alphabet)
      out.push_back(out[start] + c);
  }
  return out;
}

TEST(Wildcard, AgreesWithReferenceOnEveryShortCase) {
  // Eight characters up to length 4 give 4681 patterns, and four characters give 341 texts, so the
  // four option sets make about 6.4 million comparisons.
  const std::vector<std::string> patterns = all_strings("a.*?[]!/", 4);
  const std::vector<std::string> texts = all_strings("ab./", 4);
  int mismatches = 0;
  for (const WildcardOptions options : {kPlain, kSeparator, kLeadingDot, kBoth}) {
    for (const std::string& pattern : patterns) {
      const Wildcard compiled(pattern, options);
      Reference reference(pattern, options);
      for (const std::string& text : texts) {
        const bool expected = reference.matches(text);
        // The counter goes up just on a disagreement. The first ten are printed, while the total
        // still reaches the final check.
        if (compiled.matches(text) != expected && ++mismatches <= 10) {
          ADD_FAILURE() << "pattern \"" << pattern << "\" text \"" << text << "\" dot "
                        << options.require_literal_leading_dot << " sep "
                        << options.require_literal_separator << ": expected " << expected;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Wildcard, AgreesWithReferenceOnLongerPatternsWithRanges) {
  // Length 5 is the least that can spell a closed range such as "[a-c]", and the text alphabet has
  // "b" to fall strictly inside it. The texts stop at length 3 to keep the number of pairs in
  // check.
  const std::vector<std::string> patterns = all_strings("*.a[-c]", 5);
  const std::vector<std::string> texts = all_strings("ab.-/", 3);
  int mismatches = 0;
  for (const WildcardOptions options : {kPlain, kLeadingDot}) {
    for (const std::string& pattern : patterns) {
      const Wildcard compiled(pattern, options);
      Reference reference(pattern, options);
      for (const std::string& text : texts) {
        if (compiled.matches(text) != reference.matches(text) && ++mismatches <= 10) {
          ADD_FAILURE() << "pattern \"" << pattern << "\" text \"" << text << "\"";
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tavrel
