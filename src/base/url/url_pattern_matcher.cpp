/*
 * Compiles the parts of a component pattern into a matcher and runs it against input. Fixed text
 * with at most one plain wildcard is compared directly; other patterns become a small instruction
 * program, built from the parts and from their parsed regular expressions, which run() executes by
 * backtracking over states it visits once. Expressions outside the machine's subset, or too long
 * for it, go to std::regex instead. compile() checks the expressions, then settles the form in
 * kind_, and matches() and exec() switch on it. The meaning of literal_ depends on that form:
 * whole text, prefix plus suffix, or a pool that instructions index.
 */
#include "base/url/url_pattern_matcher.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/url/url_pattern_tokenizer.h"

namespace tavrel::url::pattern {

namespace {

// Marks a capture slot that was not saved; no position in a string can reach this value.
constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();
constexpr const char* kNoWildcardsBesideText =
    "a pattern component whose regular expression uses lookaround, back-references, property "
    "escapes or class set notation cannot also hold wildcards or named groups without a "
    "regular expression";
// The longest program that custom regular expressions may make (counted quantifiers repeat
// their bodies); a longer one runs on std::regex.
constexpr std::size_t kMaxProgram = 4096;

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A to Z are folded. The bytes of non-ASCII characters must be identical, so this works on
// UTF-8 without decoding it.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// What "." excludes: the line terminators of script regular expressions.
bool is_line_terminator(char32_t cp) {
  return cp == U'\n' || cp == U'\r' || cp == 0x2028 || cp == 0x2029;
}

// A byte scan finds exactly the terminators that decoding `s` from its start finds: a
// well-formed sequence takes only continuation bytes after its lead, so no decoding step swallows
// an ASCII terminator or the lead byte of U+2028 and U+2029, and malformed bytes decode one at a
// time.
bool has_line_terminator(std::string_view s) {
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '\n' || c == '\r') return true;
    // E2 80 A8 and E2 80 A9 are the UTF-8 forms of U+2028 and U+2029. The length test keeps a
    // sequence cut off at the end from being read past it.
    if (c == '\xE2' && i + 2 < n && s[i + 1] == '\x80' &&
        (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
      return true;
    }
  }
  return false;
}

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Fixed text around at most one full wildcard, nothing optional or repeated: the shape of most
// component patterns, which a direct comparison matches.
struct DirectShape {
  bool wildcard = false;
  std::string prefix;  // all the text when there is no wildcard
  std::string suffix;
};

std::optional<DirectShape> direct_shape(const std::vector<Part>& parts) {
  DirectShape shape;
  for (const Part& p : parts) {
    if (p.modifier != Modifier::None) return std::nullopt;
    if (p.type == PartType::FixedText) {
      (shape.wildcard ? shape.suffix : shape.prefix) += p.value;
    } else if (p.type == PartType::FullWildcard && !shape.wildcard) {
      shape.wildcard = true;
      shape.prefix += p.prefix;
      shape.suffix = p.suffix;
    } else {
      return std::nullopt;
    }
  }
  // The wildcard steps over whole characters, so a suffix that starts with a continuation byte
  // can be cut off inside one; only the machine follows that.
  if (shape.wildcard && !shape.suffix.empty() && is_continuation_byte(shape.suffix[0])) {
    return std::nullopt;
  }
  return shape;
}

// A stack that lives inline up to N elements and spills to the heap beyond.
template <typename T, std::size_t N>
class InlineStack {
 public:
  bool empty() const { return size_ == 0; }
  void push(const T& v) {
    if (size_ < N) {
      inline_[size_] = v;
    } else {
      spill_.push_back(v);
    }
    ++size_;
  }
  // Must not be called on an empty stack, as size_ would wrap around. After the decrement size_ is
  // the index of the top element: below N it lives inline, otherwise it is the last one in spill_.
  T pop() {
    --size_;
    if (size_ < N) return inline_[size_];
    T v = spill_.back();
    spill_.pop_back();
    return v;
  }

 private:
  std::array<T, N> inline_;
  std::vector<T> spill_;
  std::size_t size_ = 0;
};

// One bit per (instruction, position) state, inline for ordinary sizes.
class VisitedSet {
 public:
  // Only the words in use are cleared, which keeps short matches cheap. A program of 20
  // instructions on a 100-byte input needs 20 * 101 = 2020 bits, so 32 of the 256 inline words.
  explicit VisitedSet(std::size_t bits) {
    const std::size_t words = (bits + 63) / 64;
    if (words <= inline_.size()) {
      data_ = inline_.data();
      std::fill_n(inline_.data(), words, std::uint64_t{0});
    } else {
      heap_.assign(words, 0);
      data_ = heap_.data();
    }
  }
  // Marks the state; returns false when it was already marked.
  bool insert(std::size_t bit) {
    std::uint64_t& word = data_[bit / 64];
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    if (word & mask) return false;
    word |= mask;
    return true;
  }

 private:
  std::array<std::uint64_t, 256> inline_;
  std::vector<std::uint64_t> heap_;
  // Points into this object's own inline_ or heap_, so a plain copy would refer to the original's
  // inline storage. Keep the set where it was constructed.
  std::uint64_t* data_;
};

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Pattern regular expressions follow the strict Unicode-aware grammar, which allows an escape
// only before a syntax character or as a known escape sequence; std::regex is laxer, so the
// escapes are checked here.
// A back-reference beyond the expression's groups is refused here too: std::regex would read its
// number into an int that a long one overflows.
bool has_valid_escapes(std::string_view re, std::size_t group_count) {
  // These may follow a backslash anywhere, while the class punctuators are accepted only between
  // brackets. The character after a backslash is consumed with it, so an escaped "[" does not open
  // a class.
  constexpr std::string_view kSyntax = "^$\\.*+?()[]{}|/";
  constexpr std::string_view kKnown = "dDwWsSbBfnrtvpPk";
  constexpr std::string_view kClassPunctuators = "&-!#%,:;<=>@`~";
  int class_depth = 0;
  for (std::size_t i = 0; i < re.size(); ++i) {
    const char c = re[i];
    if (c == '[') {
      ++class_depth;
      continue;
    }
    if (c == ']') {
      if (class_depth > 0) --class_depth;
      continue;
    }
    if (c != '\\') continue;
    if (++i >= re.size()) return false;
    const char e = re[i];
    if (kSyntax.find(e) != std::string_view::npos || kKnown.find(e) != std::string_view::npos) {
      continue;
    }
    if (class_depth > 0 && kClassPunctuators.find(e) != std::string_view::npos) continue;
    if (e == '0') continue;
    if (e >= '1' && e <= '9') {
      // The limit is tested after every digit, so the number cannot overflow: with 3 groups, "\12"
      // passes at 1 and is refused at 12.
      std::size_t number = 0;
      while (i < re.size() && re[i] >= '0' && re[i] <= '9') {
        number = number * 10 + static_cast<std::size_t>(re[i] - '0');
        if (number > group_count) return false;
        ++i;
      }
      // The digit loop stops one past the number; stepping back makes up for the increment of the
      // outer loop.
      --i;
      continue;
    }
    if (e == 'c' && i + 1 < re.size() &&
        ((re[i + 1] >= 'a' && re[i + 1] <= 'z') || (re[i + 1] >= 'A' && re[i + 1] <= 'Z'))) {
      continue;
    }
    if (e == 'x' && i + 2 < re.size() && is_hex(re[i + 1]) && is_hex(re[i + 2])) continue;
    if (e == 'u' && i + 1 < re.size() && (re[i + 1] == '{' || is_hex(re[i + 1]))) continue;
    return false;
  }
  return true;
}

// A custom regular expression that the machine can run, as a tree that the builder emits (a
// counted quantifier emits its body more than once).
struct RegexNode {
  enum class Kind { Literal, Dot, Class, Assert, Concat, Alternation, Repeat };
  Kind kind = Kind::Concat;
  std::string literal;                                // Literal: the UTF-8 text
  std::vector<std::pair<char32_t, char32_t>> ranges;  // Class
  bool negated = false;                               // Class
  char assertion = 0;                                 // Assert: '^', '$', 'b' or 'B'
  // These are indices into the parser's node list rather than pointers, so they stay valid when
  // that list grows.
  std::vector<std::size_t> children;                  // Concat, Alternation; Repeat: one
  std::uint32_t min = 0;                              // Repeat
  std::uint32_t max = 0;                              // Repeat; kUnbounded when open
  bool lazy = false;                                  // Repeat
};

// Larger than kMaxCount, so a count written in an expression cannot be mistaken for an open upper
// bound.
constexpr std::uint32_t kUnbounded = std::numeric_limits<std::uint32_t>::max();
// Counted quantifiers beyond this stay with std::regex rather than make a huge program.
constexpr std::uint32_t kMaxCount = 1000;

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

// Returns the gaps between the sorted ranges, up to U+10FFFF. For the digits "0" to "9" this gives
// U+0000 to "/" and ":" to U+10FFFF.
Ranges complement(Ranges ranges) {
  std::sort(ranges.begin(), ranges.end());
  Ranges out;
  char32_t next = 0;
  for (const auto& [low, high] : ranges) {
    if (low > next) out.emplace_back(next, low - 1);
    // Guarded because ranges may overlap: after 1-10, a range 2-3 must not move `next` back from
    // 11 to 4, or covered code points would appear in the result.
    if (high + 1 > next) next = high + 1;
  }
  if (next <= 0x10FFFF) out.emplace_back(next, 0x10FFFF);
  return out;
}

// The ranges of \d \w \s, or of their complements for \D \W \S; nothing for another letter.
std::optional<Ranges> class_escape(char e) {
  Ranges ranges;
  switch (e) {
    case 'd':
    case 'D':
      ranges = {{U'0', U'9'}};
      break;
    case 'w':
    case 'W':
      ranges = {{U'0', U'9'}, {U'A', U'Z'}, {U'_', U'_'}, {U'a', U'z'}};
      break;
    case 's':
    case 'S':
      ranges = {{0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
                {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
      break;
    default:
      return std::nullopt;
  }
  // The complement is taken here, not by setting a flag, so that "\D" can be joined with other
  // members of the same class, as in "[\Da]".
  if (e >= 'A' && e <= 'Z') return complement(std::move(ranges));
  return ranges;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point of at most U+10FFFF. U+20AC, for example, takes the three-byte branch and
// becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Parses the subset that the machine runs; any other syntax makes parse() give nothing.
class RegexParser {
 public:
  explicit RegexParser(std::string_view source) : s_(source) {}

  // The root node, or nothing when the expression is outside the subset.
  std::optional<std::size_t> parse() {
    const std::size_t root = alternation();
    // Parsing must also reach the end: in "a)" the stray ")" stops the top level after one
    // character, and the expression is refused.
    if (!ok_ || i_ != s_.size()) return std::nullopt;
    root_ = root;
    return root;
  }
  std::size_t root() const { return root_; }
  const std::vector<RegexNode>& nodes() const { return nodes_; }
  bool has_non_ascii() const { return non_ascii_; }

  // Tells whether the node can match the empty string; assertions count, since they consume
  // nothing. A Concat needs all its children to be nullable, and an empty one is; an Alternation
  // needs one. In "a*|b" the first branch has a minimum of 0, so the whole is nullable.
  bool nullable(std::size_t index) const {
    const RegexNode& node = nodes_[index];
    switch (node.kind) {
      case RegexNode::Kind::Literal:
        return node.literal.empty();
      case RegexNode::Kind::Dot:
      case RegexNode::Kind::Class:
        return false;
      case RegexNode::Kind::Assert:
        return true;
      case RegexNode::Kind::Concat:
        return std::all_of(node.children.begin(), node.children.end(),
                           [this](std::size_t c) { return nullable(c); });
      case RegexNode::Kind::Alternation:
        return std::any_of(node.children.begin(), node.children.end(),
                           [this](std::size_t c) { return nullable(c); });
      case RegexNode::Kind::Repeat:
        return node.min == 0 || nullable(node.children[0]);
    }
    return true;
  }

 private:
  std::size_t add(RegexNode node) {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
  }
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  // Failure is sticky. After it, the indices and code points that the parsing methods return are
  // placeholders, so callers must look at ok_ before using them.
  void fail() { ok_ = false; }

  std::size_t alternation() {
    std::vector<std::size_t> branches{sequence()};
    while (ok_ && at('|')) {
      ++i_;
      branches.push_back(sequence());
    }
    if (branches.size() == 1) return branches[0];
    RegexNode node;
    node.kind = RegexNode::Kind::Alternation;
    node.children = std::move(branches);
    return add(std::move(node));
  }

  std::size_t sequence() {
    RegexNode node;
    node.kind = RegexNode::Kind::Concat;
    while (ok_ && i_ < s_.size() && !at('|') && !at(')'))
      node.children.push_back(term());
    return add(std::move(node));
  }

  std::size_t term() {
    const char c = s_[i_];
    RegexNode node;
    bool quantifiable = true;
    if (c == '^' || c == '$') {
      ++i_;
      node.kind = RegexNode::Kind::Assert;
      node.assertion = c;
      quantifiable = false;
    } else if (c == '(') {
      // Only non-capturing groups are accepted. Capturing groups and lookaround fail here, so the
      // group numbers of the program depend on the component's parts alone.
      if (s_.substr(i_, 3) != "(?:") {
        fail();
        return 0;
      }
      i_ += 3;
      const std::size_t inner = alternation();
      if (!ok_ || !at(')')) {
        fail();
        return 0;
      }
      ++i_;
      return quantifier(inner);
    } else if (c == '.') {
      ++i_;
      node.kind = RegexNode::Kind::Dot;
    } else if (c == '[') {
      node = character_class();
    } else if (c == '\\') {
      if (i_ + 1 < s_.size() && (s_[i_ + 1] == 'b' || s_[i_ + 1] == 'B')) {
        node.kind = RegexNode::Kind::Assert;
        node.assertion = s_[i_ + 1];
        i_ += 2;
        quantifiable = false;
      } else if (i_ + 1 < s_.size() && class_escape(s_[i_ + 1])) {
        node.kind = RegexNode::Kind::Class;
        node.ranges = *class_escape(s_[i_ + 1]);
        i_ += 2;
      } else {
        node.kind = RegexNode::Kind::Literal;
        append_utf8(node.literal, character_escape(/*in_class=*/false));
      }
    } else if (std::string_view("*+?{)").find(c) != std::string_view::npos) {
      fail();
      return 0;
    } else {
      // One node holds one code point, so a following quantifier binds to that character only:
      // "ab*" becomes "a" followed by a repeat of "b".
      node.kind = RegexNode::Kind::Literal;
      node.literal = std::string(code_point());
    }
    if (!ok_) return 0;
    const std::size_t index = add(std::move(node));
    // An assertion cannot be repeated by the machine's grammar, so "^*" leaves the subset instead
    // of becoming a loop around an empty match.
    if (!quantifiable) {
      if (i_ < s_.size() && std::string_view("*+?{").find(s_[i_]) != std::string_view::npos) {
        fail();
      }
      return index;
    }
    return quantifier(index);
  }

  std::string_view code_point() {
    std::size_t length = 0;
    const char32_t cp = decode_code_point(s_, i_, &length);
    if (cp >= 0x80) non_ascii_ = true;
    const std::string_view bytes = s_.substr(i_, length);
    i_ += length;
    return bytes;
  }

  // Wraps `body` in a Repeat node if a quantifier follows, and otherwise returns it unchanged.
  // "{3}" sets both bounds to 3, "{2,}" leaves the upper one open, and "{,5}" fails because
  // number() finds no digits.
  std::size_t quantifier(std::size_t body) {
    if (i_ >= s_.size()) return body;
    RegexNode node;
    node.kind = RegexNode::Kind::Repeat;
    node.children = {body};
    const char c = s_[i_];
    if (c == '*' || c == '+' || c == '?') {
      node.min = c == '+' ? 1 : 0;
      node.max = c == '?' ? 1 : kUnbounded;
      ++i_;
    } else if (c == '{') {
      ++i_;
      const auto low = number();
      if (!low) return fail(), 0;
      node.min = *low;
      node.max = *low;
      if (at(',')) {
        ++i_;
        node.max = kUnbounded;
        if (!at('}')) {
          const auto high = number();
          if (!high) return fail(), 0;
          node.max = *high;
        }
      }
      if (!at('}') || node.max < node.min) return fail(), 0;
      ++i_;
    } else {
      return body;
    }
    if (at('?')) {
      node.lazy = true;
      ++i_;
    }
    return add(std::move(node));
  }

  // A count of at most kMaxCount.
  std::optional<std::uint32_t> number() {
    std::uint32_t value = 0;
    const std::size_t begin = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(s_[i_] - '0');
      // Checked after each digit, so the value stays small and cannot wrap, however many digits
      // follow.
      if (value > kMaxCount) return std::nullopt;
      ++i_;
    }
    if (i_ == begin) return std::nullopt;
    return value;
  }

  // The code point of the escape at i_ (a backslash), which is not a class escape.
  char32_t character_escape(bool in_class) {
    if (i_ + 1 >= s_.size()) return fail(), 0;
    const char e = s_[i_ + 1];
    i_ += 2;
    switch (e) {
      case 'n':
        return U'\n';
      case 'r':
        return U'\r';
      case 't':
        return U'\t';
      case 'v':
        return U'\v';
      case 'f':
        return U'\f';
      case '0':
        // "\0" stands for U+0000 only when no digit follows; a longer form such as "\01" is
        // outside the subset.
        if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') return fail(), 0;
        return 0;
      case 'c':
        if (i_ < s_.size() &&
            ((s_[i_] >= 'a' && s_[i_] <= 'z') || (s_[i_] >= 'A' && s_[i_] <= 'Z'))) {
          // Taking the letter modulo 32 gives the control character in either case: "J" is 74 and
          // "j" is 106, and both give 10, a line feed.
          return static_cast<char32_t>(s_[i_++] % 32);
        }
        return fail(), 0;
      case 'x': {
        if (i_ + 2 > s_.size() || hex_value(s_[i_]) < 0 || hex_value(s_[i_ + 1]) < 0) {
          return fail(), 0;
        }
        const auto cp = static_cast<char32_t>(hex_value(s_[i_]) * 16 + hex_value(s_[i_ + 1]));
        i_ += 2;
        if (cp >= 0x80) non_ascii_ = true;
        return cp;
      }
      case 'u': {
        char32_t cp = 0;
        if (at('{')) {
          ++i_;
          std::size_t digits = 0;
          // Six digits at most keep the value within 24 bits before it is compared with U+10FFFF.
          // A seventh digit leaves no "}" at this place and so fails.
          while (i_ < s_.size() && hex_value(s_[i_]) >= 0 && digits < 6) {
            cp = cp * 16 + static_cast<char32_t>(hex_value(s_[i_++]));
            ++digits;
          }
          if (digits == 0 || !at('}') || cp > 0x10FFFF) return fail(), 0;
          ++i_;
        } else {
          for (int k = 0; k < 4; ++k) {
            if (i_ >= s_.size() || hex_value(s_[i_]) < 0) return fail(), 0;
            cp = cp * 16 + static_cast<char32_t>(hex_value(s_[i_++]));
          }
        }
        // Surrogates would need pairing; std::regex keeps them.
        if (cp >= 0xD800 && cp <= 0xDFFF) return fail(), 0;
        if (cp >= 0x80) non_ascii_ = true;
        return cp;
      }
      default:
        break;
    }
    if (std::string_view("^$\\.*+?()[]{}|/").find(e) != std::string_view::npos) {
      return static_cast<char32_t>(e);
    }
    if (in_class && e == '-') return U'-';
    // Back-references, property escapes and other escapes not handled above end here and send the
    // expression to std::regex.
    return fail(), 0;
  }

  RegexNode character_class() {
    RegexNode node;
    node.kind = RegexNode::Kind::Class;
    ++i_;
    if (at('^')) {
      node.negated = true;
      ++i_;
    }
    // Members are collected as a union of ranges, and negation is applied later by class_matches.
    // "[]" therefore holds no range and matches nothing, while "[^]" matches any character, line
    // terminators included.
    while (ok_ && i_ < s_.size() && !at(']')) {
      // Nested classes and set operations belong to a notation that stays with std::regex.
      if (at('[') || s_.substr(i_, 2) == "&&" || s_.substr(i_, 2) == "--") return fail(), node;
      std::optional<char32_t> low = class_atom(node.ranges);
      if (!ok_) return node;
      // A "-" directly before "]" is a plain member, so "[a-]" holds "a" and "-", whereas "[a-z]"
      // reads "z" as the upper end.
      if (low && at('-') && i_ + 1 < s_.size() && s_[i_ + 1] != ']') {
        ++i_;
        std::optional<char32_t> high = class_atom(node.ranges);
        // A range is refused if its upper end is a class escape, which has no single code point,
        // or if it runs backwards, as in "[z-a]".
        if (!ok_ || !high || *high < *low) return fail(), node;
        node.ranges.emplace_back(*low, *high);
      } else if (low) {
        node.ranges.emplace_back(*low, *low);
      }
    }
    if (!at(']')) return fail(), node;
    ++i_;
    return node;
  }

  // One class member: a code point, or (as nothing) a class escape added to `ranges`.
  std::optional<char32_t> class_atom(Ranges& ranges) {
    if (at('\\')) {
      if (i_ + 1 < s_.size()) {
        if (auto escaped = class_escape(s_[i_ + 1])) {
          ranges.insert(ranges.end(), escaped->begin(), escaped->end());
          i_ += 2;
          return std::nullopt;
        }
        // Inside a class "\b" is the backspace character; outside one, term() has already taken it
        // as a word boundary assertion.
        if (s_[i_ + 1] == 'b') {
          i_ += 2;
          return U'\b';
        }
      }
      return character_escape(/*in_class=*/true);
    }
    std::size_t length = 0;
    const char32_t cp = decode_code_point(s_, i_, &length);
    if (cp >= 0x80) non_ascii_ = true;
    i_ += length;
    return cp;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  bool ok_ = true;
  bool non_ascii_ = false;
  std::size_t root_ = 0;
  std::vector<RegexNode> nodes_;
};

// The custom regular expressions of a component's parts, parsed for the machine, or nothing when
// one of them must run on std::regex: outside the subset; non-ASCII text with ignore-case, where
// the script engine folds Unicode case; or able to match empty under a modifier, where the
// script engine leaves the group unmatched rather than empty.
std::optional<std::vector<RegexParser>> machine_regexps(const std::vector<Part>& parts,
                                                        const Options& options) {
  std::vector<RegexParser> parsed;
  for (const Part& p : parts) {
    if (p.type != PartType::Regexp) continue;
    RegexParser parser(p.value);
    const auto root = parser.parse();
    if (!root) return std::nullopt;
    if (options.ignore_case && parser.has_non_ascii()) return std::nullopt;
    if (p.modifier != Modifier::None && parser.nullable(*root)) return std::nullopt;
    // One parser per Regexp part, in part order; compile() relies on this to pair them up by
    // counting.
    parsed.push_back(std::move(parser));
  }
  return parsed;
}

// A quantifier directly after another (other than the one "?" that makes it lazy) is a syntax
// error of script regular expressions, which std::regex accepts and nests, backtracking
// exponentially.
bool has_stacked_quantifiers(std::string_view re) {
  bool in_class = false;
  bool after_quantifier = false;
  for (std::size_t i = 0; i < re.size(); ++i) {
    const char c = re[i];
    if (in_class) {
      if (c == '\\') {
        ++i;
      } else if (c == ']') {
        in_class = false;
      }
      continue;
    }
    std::size_t end = i;
    // The "?" in "(?:" also lands here, but it follows "(", which has cleared after_quantifier,
    // and the character after it clears the flag again, so groups are not reported.
    bool quantifier = c == '*' || c == '+' || c == '?';
    if (c == '{') {
      std::size_t j = i + 1;
      const std::size_t digits = j;
      while (j < re.size() && re[j] >= '0' && re[j] <= '9')
        ++j;
      if (j > digits && j < re.size() && re[j] == ',') ++j;
      while (j < re.size() && re[j] >= '0' && re[j] <= '9')
        ++j;
      // Only a complete count such as "{2}", "{2,}" or "{2,5}" is a quantifier; a "{" of another
      // form is handled as an ordinary character.
      if (j > digits && j < re.size() && re[j] == '}') {
        quantifier = true;
        end = j;
      }
    }
    if (quantifier) {
      if (after_quantifier) return true;
      i = end;
      if (i + 1 < re.size() && re[i + 1] == '?') ++i;
      after_quantifier = true;
      continue;
    }
    after_quantifier = false;
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      in_class = true;
    }
  }
  return false;
}

}  // namespace

// Appends instructions to a matcher's program, one part at a time. Call part() for the parts in
// order with their group numbers, then finish(), and test too_long() before using the program.
// Jump targets are indices, patched once known, since the program vector may move as it grows.
class ComponentMatcher::Builder {
 public:
  explicit Builder(ComponentMatcher& m, const Options& options) : m_(m), options_(options) {}

  // `regexp`: the parsed expression of a Regexp part.
  void part(const Part& p, std::uint32_t group, const RegexParser* regexp = nullptr) {
    regexp_ = regexp;
    if (p.type == PartType::FixedText) {
      quantified(p.modifier, [&] { literal(p.value); });
      return;
    }
    const bool repeating = p.modifier == Modifier::ZeroOrMore || p.modifier == Modifier::OneOrMore;
    const bool affixed = !p.prefix.empty() || !p.suffix.empty();
    if (!affixed && !repeating) {
      // An optional group takes no empty match: the script engine rejects an empty iteration
      // of a quantified group, so "(.*)?" captures nothing rather than "".
      const bool non_empty = p.modifier == Modifier::Optional;
      quantified(p.modifier, [&] { capture(group, [&] { value(p.type, non_empty); }); });
    } else if (!affixed) {
      // The capture encloses the whole repetition, so it covers all the iterations together. With
      // no iteration under ZeroOrMore the group is the empty string, not unset.
      capture(group, [&] { quantified(p.modifier, [&] { value(p.type); }); });
    } else if (!repeating) {
      quantified(p.modifier, [&] {
        literal(p.prefix);
        capture(group, [&] { value(p.type); });
        literal(p.suffix);
      });
    } else {
      // The prefix before the first element and the suffix after the last one stay outside
      // the repetition; between elements both appear.
      const Modifier outer =
          p.modifier == Modifier::ZeroOrMore ? Modifier::Optional : Modifier::None;
      quantified(outer, [&] {
        literal(p.prefix);
        // With the prefix "/" repeated over "/a/b", the first "/" is matched before the capture
        // opens and the second inside it, so the group is "a/b".
        capture(group, [&] {
          value(p.type);
          quantified(Modifier::ZeroOrMore, [&] {
            literal(p.suffix);
            literal(p.prefix);
            value(p.type);
          });
        });
        literal(p.suffix);
      });
    }
  }

  void finish() { emit(Op::Match, 0, 0); }
  // Whether a counted quantifier made the program longer than the machine should run.
  bool too_long() const { return m_.program_.size() > kMaxProgram; }

 private:
  std::uint32_t pc() const { return static_cast<std::uint32_t>(m_.program_.size()); }
  std::uint32_t emit(Op op, std::uint32_t a, std::uint32_t b) {
    m_.program_.push_back(Inst{op, a, b});
    return pc() - 1;
  }

  void literal(const std::string& s) {
    if (s.empty()) return;
    const auto offset = static_cast<std::uint32_t>(m_.literal_.size());
    m_.literal_ += s;
    emit(Op::Literal, offset, static_cast<std::uint32_t>(s.size()));
  }

  void value(PartType type, bool non_empty = false) {
    if (type == PartType::Regexp) {
      // Needs regexp_, so a Regexp part must be passed with its parsed expression. A repeated part
      // with affixes comes here twice and gets two copies of the instructions.
      regex(*regexp_, regexp_->root());
      return;
    }
    // This extra Dot precedes `start`, so the loop does not return to it. It demands one character
    // before the usual ".*" begins.
    if (type == PartType::FullWildcard && non_empty) emit(Op::Dot, 0, 0);
    const std::uint32_t start = pc();
    if (type == PartType::SegmentWildcard) {
      // One character other than the delimiter, then as few more as possible.
      emit(Op::AnyExcept, static_cast<unsigned char>(options_.delimiter), 0);
      // Run prefers the first target of a Split, here the exit, which makes the segment lazy; the
      // second target returns for another character. The full wildcard below puts its body first
      // and is greedy.
      emit(Op::Split, start + 2, start);
    } else {
      // As many characters as possible.
      emit(Op::Split, start + 1, start + 3);
      emit(Op::Dot, 0, 0);
      emit(Op::Jump, start, 0);
    }
  }

  void regex(const RegexParser& tree, std::size_t index) {
    // Stops nested counts from multiplying: "(?:a{1000}){1000}" would emit a million instructions.
    // The program is left incomplete, but it does not shrink, so too_long() still holds at the end
    // and compile() discards it.
    if (too_long()) return;
    const RegexNode& node = tree.nodes()[index];
    switch (node.kind) {
      case RegexNode::Kind::Literal:
        literal(node.literal);
        return;
      case RegexNode::Kind::Dot:
        emit(Op::Dot, 0, 0);
        return;
      case RegexNode::Kind::Class:
        m_.classes_.push_back(CharClass{node.ranges, node.negated});
        emit(Op::Class, static_cast<std::uint32_t>(m_.classes_.size() - 1), 0);
        return;
      case RegexNode::Kind::Assert:
        emit(Op::Assert, static_cast<unsigned char>(node.assertion), 0);
        return;
      case RegexNode::Kind::Concat:
        for (std::size_t child : node.children)
          regex(tree, child);
        return;
      case RegexNode::Kind::Alternation: {
        std::vector<std::uint32_t> jumps;
        // Each branch but the last begins with a Split whose second target is the next branch, and
        // ends with a Jump to the common end. For "a|b|c" the Splits are at 0 and 3, and both
        // Jumps lead to 7.
        for (std::size_t k = 0; k + 1 < node.children.size(); ++k) {
          const std::uint32_t split = emit(Op::Split, 0, 0);
          m_.program_[split].a = split + 1;
          regex(tree, node.children[k]);
          jumps.push_back(emit(Op::Jump, 0, 0));
          m_.program_[split].b = pc();
        }
        regex(tree, node.children.back());
        for (std::uint32_t jump : jumps)
          m_.program_[jump].a = pc();
        return;
      }
      case RegexNode::Kind::Repeat: {
        const std::size_t body = node.children[0];
        // The required copies come first, written out in full. "a{2,4}" becomes two plain copies
        // and then two optional ones.
        for (std::uint32_t k = 0; k < node.min && !too_long(); ++k)
          regex(tree, body);
        // Split prefers its `a` branch: the body for a greedy quantifier, the exit for a lazy one.
        const auto prefer = [&](std::uint32_t split, std::uint32_t body_pc, std::uint32_t exit) {
          m_.program_[split].a = node.lazy ? exit : body_pc;
          m_.program_[split].b = node.lazy ? body_pc : exit;
        };
        if (node.max == kUnbounded) {
          const std::uint32_t split = emit(Op::Split, 0, 0);
          regex(tree, body);
          emit(Op::Jump, split, 0);
          prefer(split, split + 1, pc());
          return;
        }
        std::vector<std::uint32_t> splits;
        for (std::uint32_t k = node.min; k < node.max && !too_long(); ++k) {
          splits.push_back(emit(Op::Split, 0, 0));
          regex(tree, body);
        }
        // All the optional copies exit to the same place, behind the last one, so giving up on one
        // copy also skips those after it.
        for (std::uint32_t split : splits)
          prefer(split, split + 1, pc());
        return;
      }
    }
  }

  template <typename Body>
  void capture(std::uint32_t group, Body body) {
    // Group g owns slots 2g and 2g + 1, for its start and its end. There is no slot for the whole
    // match, because a match covers the whole input.
    emit(Op::Save, 2 * group, 0);
    body();
    emit(Op::Save, 2 * group + 1, 0);
  }

  // Greedy quantifiers: the body is always tried before skipping or leaving it.
  template <typename Body>
  void quantified(Modifier modifier, Body body) {
    switch (modifier) {
      case Modifier::None:
        body();
        return;
      case Modifier::Optional: {
        const std::uint32_t split = emit(Op::Split, 0, 0);
        body();
        m_.program_[split].a = split + 1;
        m_.program_[split].b = pc();
        return;
      }
      case Modifier::ZeroOrMore: {
        const std::uint32_t split = emit(Op::Split, 0, 0);
        body();
        emit(Op::Jump, split, 0);
        m_.program_[split].a = split + 1;
        m_.program_[split].b = pc();
        return;
      }
      case Modifier::OneOrMore: {
        const std::uint32_t start = pc();
        body();
        // Here pc() is still the index of the Split about to be emitted, so pc() + 1 is the
        // instruction after it, the exit. The body has already run once by then.
        emit(Op::Split, start, pc() + 1);
        return;
      }
    }
  }

  ComponentMatcher& m_;
  Options options_;
  const RegexParser* regexp_ = nullptr;
};

// Builds the matcher in a fixed order: count the groups, check and compile the regular
// expressions, then try the direct shape, and finally write a program. Invalid expressions are
// returned as errors; nothing is thrown for a std::regex syntax error.
Result<ComponentMatcher> ComponentMatcher::compile(const std::vector<Part>& parts,
                                                   const Options& options, Strategy strategy) {
  ComponentMatcher m;
  m.ignore_case_ = options.ignore_case;
  bool has_regexp = false;
  for (const Part& p : parts) {
    if (p.type != PartType::FixedText) ++m.group_count_;
    if (p.type == PartType::Regexp) has_regexp = true;
  }
  std::optional<std::vector<RegexParser>> regexps;
  if (has_regexp) {
    for (const Part& p : parts) {
      // Both checks come before the std::regex is constructed, since it would accept or misread
      // what they refuse.
      if (p.type == PartType::Regexp && !has_valid_escapes(p.value, m.group_count_)) {
        return make_error("invalid escape in regular expression");
      }
      if (p.type == PartType::Regexp && has_stacked_quantifiers(p.value)) {
        return make_error("invalid regular expression in pattern: a quantifier follows another");
      }
    }
    auto flags = std::regex::ECMAScript;
    if (options.ignore_case) flags |= std::regex::icase;
    try {
      // Constructed even if the machine will run the expression, because this also finds syntax
      // errors. It is kept only when the matcher ends up as Kind::Regex.
      m.regex_ = std::make_shared<const std::regex>(
          generate_regular_expression(parts, options, /*portable=*/true), flags);
    } catch (const std::regex_error&) {
      return make_error("invalid regular expression in pattern");
    }
    regexps = machine_regexps(parts, options);
    if (!regexps) {
      // std::regex would backtrack over the wildcards too, exponentially when they repeat.
      const bool has_wildcards = std::any_of(parts.begin(), parts.end(), [](const Part& p) {
        return p.type == PartType::FullWildcard || p.type == PartType::SegmentWildcard;
      });
      if (has_wildcards) return make_error(kNoWildcardsBesideText);
      m.kind_ = Kind::Regex;
      return m;
    }
  }
  // Another strategy skips this shortcut, so a pattern of direct shape then runs as a program.
  if (strategy == Strategy::Fastest && !has_regexp) {
    if (auto shape = direct_shape(parts)) {
      m.kind_ = shape->wildcard ? Kind::Wildcard : Kind::Exact;
      m.prefix_length_ = shape->prefix.size();
      // The prefix length has to be read before the prefix is moved from. match_wildcard cuts
      // literal_ at that length to get both halves back: "/img/" and ".png" are stored as
      // "/img/.png" with length 5.
      m.literal_ = std::move(shape->prefix) + shape->suffix;
      return m;
    }
  }
  m.kind_ = Kind::Program;
  Builder builder(m, options);
  std::uint32_t group = 0;
  std::size_t regexp = 0;
  for (const Part& p : parts) {
    // Two counters run side by side: `group` counts the parts that capture and `regexp` only the
    // Regexp parts, which matches the order of machine_regexps.
    builder.part(p, group, p.type == PartType::Regexp ? &(*regexps)[regexp++] : nullptr);
    if (p.type != PartType::FixedText) ++group;
  }
  builder.finish();
  // A program that is too long may have been cut short by regex(), so it must not be run. Without
  // custom expressions nothing is cut, and the length does not matter.
  if (has_regexp && builder.too_long()) {
    m.program_.clear();
    m.classes_.clear();
    m.literal_.clear();
    m.kind_ = Kind::Regex;
    return m;
  }
  m.regex_.reset();
  return m;
}

bool ComponentMatcher::literal_at(std::string_view input, std::size_t pos, std::uint32_t offset,
                                  std::uint32_t length) const {
  // Relies on pos being at most input.size(); otherwise the subtraction would wrap and the test
  // would pass.
  if (input.size() - pos < length) return false;
  const std::string_view want(literal_.data() + offset, length);
  const std::string_view have = input.substr(pos, length);
  return ignore_case_ ? equal_ignoring_ascii_case(want, have) : want == have;
}

bool ComponentMatcher::match_wildcard(std::string_view input, std::size_t* begin, std::size_t* end,
                                      bool may_hold_terminators) const {
  // Keeps the prefix and suffix from overlapping: for "ab*bc" the input "abc" is refused, though
  // it starts with "ab" and ends with "bc". It also keeps group_end from wrapping.
  if (input.size() < literal_.size()) return false;
  const std::string_view prefix(literal_.data(), prefix_length_);
  const std::string_view suffix(literal_.data() + prefix_length_, literal_.size() - prefix_length_);
  const std::size_t group_end = input.size() - suffix.size();
  const auto same = [this](std::string_view want, std::string_view have) {
    return ignore_case_ ? equal_ignoring_ascii_case(want, have) : want == have;
  };
  if (!same(prefix, input.substr(0, prefix.size())) || !same(suffix, input.substr(group_end))) {
    return false;
  }
  // The suffix does not start with a continuation byte, so the group ends on a character
  // boundary, as the wildcard's steps do.
  const std::string_view group = input.substr(prefix.size(), group_end - prefix.size());
  // A wildcard has the meaning of ".", which excludes line terminators, so the direct comparison
  // must refuse them to agree with the program.
  if (may_hold_terminators && has_line_terminator(group)) return false;
  *begin = prefix.size();
  *end = group_end;
  return true;
}

// Depth-first search for a match of the whole input, trying the preferred branch first, so the
// first match found is the one with the right captures. `captures` may be null when only the
// answer matters; otherwise the caller supplies two slots per group, set to kUnset.
bool ComponentMatcher::run(std::string_view input, std::size_t* captures) const {
  struct Job {
    std::uint32_t pc;
    std::uint32_t slot;  // kRestore jobs: the capture slot to restore
    std::size_t pos;     // kRestore jobs: the value to restore
  };
  constexpr std::uint32_t kRestore = std::numeric_limits<std::uint32_t>::max();
  const std::size_t n = input.size();
  // The state (pc, pos) has bit pc * (n + 1) + pos. There are n + 1 positions because the end of
  // the input is one too.
  VisitedSet visited(program_.size() * (n + 1));
  InlineStack<Job, 64> jobs;
  jobs.push(Job{0, 0, 0});
  while (!jobs.empty()) {
    const Job job = jobs.pop();
    // An undo entry. It surfaces once all branches started after the Save have failed, so older
    // branches see the captures as they were when they split off.
    if (job.pc == kRestore) {
      if (captures) captures[job.slot] = job.pos;
      continue;
    }
    std::uint32_t pc = job.pc;
    std::size_t pos = job.pos;
    // A state seen before has failed already or is being explored on this path, so going through
    // it again cannot help. This limits the work to one visit per state, and it ends loops whose
    // body consumed nothing.
    while (visited.insert(static_cast<std::size_t>(pc) * (n + 1) + pos)) {
      const Inst& inst = program_[pc];
      bool failed = false;
      switch (inst.op) {
        case Op::Literal:
          if (literal_at(input, pos, inst.a, inst.b)) {
            pos += inst.b;
            ++pc;
          } else {
            failed = true;
          }
          break;
        case Op::AnyExcept:
        case Op::Dot:
        case Op::Class: {
          if (pos >= n) {
            failed = true;
            break;
          }
          std::size_t len = 0;
          const char32_t cp = decode_code_point(input, pos, &len);
          bool excluded;
          if (inst.op == Op::Class) {
            excluded = !class_matches(classes_[inst.a], cp);
          } else if (inst.op == Op::Dot) {
            excluded = is_line_terminator(cp);
          } else {
            // A delimiter of zero means that there is none, and a segment wildcard then takes any
            // character.
            excluded = inst.a != 0 && cp == inst.a;
          }
          if (excluded) {
            failed = true;
          } else {
            pos += len;
            ++pc;
          }
          break;
        }
        case Op::Assert:
          if (assertion_holds(static_cast<char>(inst.a), input, pos)) {
            ++pc;
          } else {
            failed = true;
          }
          break;
        case Op::Split:
          // The alternative waits on the stack with the current position while the preferred
          // target runs on in this loop.
          jobs.push(Job{inst.b, 0, pos});
          pc = inst.a;
          break;
        case Op::Jump:
          pc = inst.a;
          break;
        case Op::Save:
          if (captures) {
            jobs.push(Job{kRestore, inst.a, captures[inst.a]});
            captures[inst.a] = pos;
          }
          ++pc;
          break;
        case Op::Match:
          // Reaching Match before the end of the input is a failure, which makes the search go
          // back for a longer match.
          if (pos == n) return true;
          failed = true;
          break;
      }
      if (failed) break;
    }
  }
  return false;
}

bool ComponentMatcher::class_matches(const CharClass& c, char32_t cp) const {
  const auto contains = [&c](char32_t x) {
    return std::any_of(c.ranges.begin(), c.ranges.end(),
                       [x](const auto& r) { return x >= r.first && x <= r.second; });
  };
  bool found = contains(cp);
  // With ignore-case the letter's other case is tried as well: "K" also looks for "k", and "k" for
  // "K". A character without another case leaves `other` equal to cp and is not looked up twice.
  if (!found && ignore_case_ && cp < 0x80) {
    const char lower = ascii_lower(static_cast<char>(cp));
    const char32_t other = lower != static_cast<char>(cp)
                               ? static_cast<char32_t>(lower)
                               : (cp >= U'a' && cp <= U'z' ? cp - U'a' + U'A' : cp);
    found = other != cp && contains(other);
  }
  // Negation comes after both cases were tried, so "[^a]" with ignore-case refuses "A" too.
  return found != c.negated;
}

bool ComponentMatcher::assertion_holds(char kind, std::string_view input, std::size_t pos) const {
  const auto word = [&input](std::size_t at) {
    const char c = input[at];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  switch (kind) {
    case '^':
      return pos == 0;
    case '$':
      return pos == input.size();
    default: {
      // Outside the input counts as no word character, so the start of "ab" is a boundary, and an
      // empty input has none. Bytes of non-ASCII characters are not word characters.
      const bool boundary = (pos > 0 && word(pos - 1)) != (pos < input.size() && word(pos));
      return kind == 'b' ? boundary : !boundary;
    }
  }
}

bool ComponentMatcher::matches(std::string_view input) const {
  switch (kind_) {
    case Kind::Exact:
      return ignore_case_ ? equal_ignoring_ascii_case(literal_, input) : literal_ == input;
    case Kind::Wildcard: {
      std::size_t begin = 0;
      std::size_t end = 0;
      return match_wildcard(input, &begin, &end);
    }
    case Kind::Program:
      return run(input, nullptr);
    case Kind::Regex:
      // An input longer than kMaxRegexInput is reported as no match without being tried; exec()
      // applies the same limit.
      return input.size() <= kMaxRegexInput &&
             std::regex_search(input.begin(), input.end(), *regex_);
  }
  return false;
}

// For input that holds no line terminators: a wildcard's group is not scanned for them, so other
// input could match here and fail in matches(). The remaining kinds take the ordinary path.
bool ComponentMatcher::matches_url_component(std::string_view input) const {
  if (kind_ != Kind::Wildcard) return matches(input);
  if (literal_.empty()) return true;  // "*" alone
  std::size_t begin = 0;
  std::size_t end = 0;
  return match_wildcard(input, &begin, &end, /*may_hold_terminators=*/false);
}

bool ComponentMatcher::exec(std::string_view input,
                            std::vector<std::optional<std::string>>* groups) const {
  // Cleared first, so a failed match leaves no groups from an earlier call.
  groups->clear();
  switch (kind_) {
    case Kind::Exact:
      // An exact pattern consists of fixed text only and has no groups to report.
      return matches(input);
    case Kind::Wildcard: {
      std::size_t begin = 0;
      std::size_t end = 0;
      if (!match_wildcard(input, &begin, &end)) return false;
      groups->emplace_back(std::string(input.substr(begin, end - begin)));
      return true;
    }
    case Kind::Program: {
      std::vector<std::size_t> captures(2 * group_count_, kUnset);
      if (!run(input, captures.data())) return false;
      for (std::size_t g = 0; g < group_count_; ++g) {
        const std::size_t begin = captures[2 * g];
        const std::size_t end = captures[2 * g + 1];
        // A group in an optional part that was skipped has no saved slots and is reported as
        // absent, which differs from a group that matched the empty string.
        if (begin == kUnset || end == kUnset) {
          groups->emplace_back(std::nullopt);
        } else {
          groups->emplace_back(std::string(input.substr(begin, end - begin)));
        }
      }
      return true;
    }
    case Kind::Regex: {
      std::match_results<std::string_view::const_iterator> m;
      if (input.size() > kMaxRegexInput) return false;
      if (!std::regex_search(input.begin(), input.end(), m, *regex_)) return false;
      for (std::size_t g = 0; g < group_count_; ++g) {
        // Entry 0 of the results is the whole match, so group g is at g + 1.
        if (g + 1 < m.size() && m[g + 1].matched) {
          groups->emplace_back(m[g + 1].str());
        } else {
          groups->emplace_back(std::nullopt);
        }
      }
      return true;
    }
  }
  return false;
}

}  // namespace tavrel::url::pattern
