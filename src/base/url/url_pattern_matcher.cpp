#include "base/url/url_pattern_matcher.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/url/url_pattern_tokenizer.h"

namespace tavrel::url::pattern {

namespace {

constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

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
  std::uint64_t* data_;
};

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Pattern regular expressions follow the strict Unicode-aware grammar, which allows an escape
// only before a syntax character or as a known escape sequence; std::regex is laxer, so the
// escapes are checked here.
bool has_valid_escapes(std::string_view re) {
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
    if (e >= '0' && e <= '9') continue;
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

}  // namespace

class ComponentMatcher::Builder {
 public:
  explicit Builder(ComponentMatcher& m, const Options& options) : m_(m), options_(options) {}

  void part(const Part& p, std::uint32_t group) {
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
    if (type == PartType::FullWildcard && non_empty) emit(Op::Dot, 0, 0);
    const std::uint32_t start = pc();
    if (type == PartType::SegmentWildcard) {
      // One character other than the delimiter, then as few more as possible.
      emit(Op::AnyExcept, static_cast<unsigned char>(options_.delimiter), 0);
      emit(Op::Split, start + 2, start);
    } else {
      // As many characters as possible.
      emit(Op::Split, start + 1, start + 3);
      emit(Op::Dot, 0, 0);
      emit(Op::Jump, start, 0);
    }
  }

  template <typename Body>
  void capture(std::uint32_t group, Body body) {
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
        emit(Op::Split, start, pc() + 1);
        return;
      }
    }
  }

  ComponentMatcher& m_;
  Options options_;
};

Result<ComponentMatcher> ComponentMatcher::compile(const std::vector<Part>& parts,
                                                   const Options& options, Strategy strategy) {
  ComponentMatcher m;
  m.ignore_case_ = options.ignore_case;
  bool has_regexp = false;
  for (const Part& p : parts) {
    if (p.type != PartType::FixedText) ++m.group_count_;
    if (p.type == PartType::Regexp) has_regexp = true;
  }
  if (has_regexp) {
    for (const Part& p : parts) {
      if (p.type == PartType::Regexp && !has_valid_escapes(p.value)) {
        return make_error("invalid escape in regular expression");
      }
    }
    auto flags = std::regex::ECMAScript;
    if (options.ignore_case) flags |= std::regex::icase;
    try {
      m.regex_ = std::make_shared<const std::regex>(
          generate_regular_expression(parts, options, /*portable=*/true), flags);
    } catch (const std::regex_error&) {
      return make_error("invalid regular expression in pattern");
    }
    m.kind_ = Kind::Regex;
    return m;
  }
  if (strategy == Strategy::Fastest) {
    if (auto shape = direct_shape(parts)) {
      m.kind_ = shape->wildcard ? Kind::Wildcard : Kind::Exact;
      m.prefix_length_ = shape->prefix.size();
      m.literal_ = std::move(shape->prefix) + shape->suffix;
      return m;
    }
  }
  m.kind_ = Kind::Program;
  Builder builder(m, options);
  std::uint32_t group = 0;
  for (const Part& p : parts) {
    builder.part(p, group);
    if (p.type != PartType::FixedText) ++group;
  }
  builder.finish();
  return m;
}

bool ComponentMatcher::literal_at(std::string_view input, std::size_t pos, std::uint32_t offset,
                                  std::uint32_t length) const {
  if (input.size() - pos < length) return false;
  const std::string_view want(literal_.data() + offset, length);
  const std::string_view have = input.substr(pos, length);
  return ignore_case_ ? equal_ignoring_ascii_case(want, have) : want == have;
}

bool ComponentMatcher::match_wildcard(std::string_view input, std::size_t* begin,
                                      std::size_t* end) const {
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
  if (has_line_terminator(group)) return false;
  *begin = prefix.size();
  *end = group_end;
  return true;
}

bool ComponentMatcher::run(std::string_view input, std::size_t* captures) const {
  struct Job {
    std::uint32_t pc;
    std::uint32_t slot;  // kRestore jobs: the capture slot to restore
    std::size_t pos;     // kRestore jobs: the value to restore
  };
  constexpr std::uint32_t kRestore = std::numeric_limits<std::uint32_t>::max();
  const std::size_t n = input.size();
  VisitedSet visited(program_.size() * (n + 1));
  InlineStack<Job, 64> jobs;
  jobs.push(Job{0, 0, 0});
  while (!jobs.empty()) {
    const Job job = jobs.pop();
    if (job.pc == kRestore) {
      if (captures) captures[job.slot] = job.pos;
      continue;
    }
    std::uint32_t pc = job.pc;
    std::size_t pos = job.pos;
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
        case Op::Dot: {
          if (pos >= n) {
            failed = true;
            break;
          }
          std::size_t len = 0;
          const char32_t cp = decode_code_point(input, pos, &len);
          const bool excluded =
              inst.op == Op::Dot ? is_line_terminator(cp) : (inst.a != 0 && cp == inst.a);
          if (excluded) {
            failed = true;
          } else {
            pos += len;
            ++pc;
          }
          break;
        }
        case Op::Split:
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
          if (pos == n) return true;
          failed = true;
          break;
      }
      if (failed) break;
    }
  }
  return false;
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
      return std::regex_search(input.begin(), input.end(), *regex_);
  }
  return false;
}

bool ComponentMatcher::exec(std::string_view input,
                            std::vector<std::optional<std::string>>* groups) const {
  groups->clear();
  switch (kind_) {
    case Kind::Exact:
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
      if (!std::regex_search(input.begin(), input.end(), m, *regex_)) return false;
      for (std::size_t g = 0; g < group_count_; ++g) {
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
