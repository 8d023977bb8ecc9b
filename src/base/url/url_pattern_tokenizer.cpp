/*
 * Splits a pattern string into tokens in one left-to-right pass that ends with an End token. run()
 * picks a branch by the code point at index_ and leaves parenthesised groups to regexp(). Tokens
 * are appended through add(), which also moves index_ to where the next one starts, so a branch
 * that neither adds a token nor returns would loop forever. Token values are views, so the input
 * must outlive the result.
 */
#include "base/url/url_pattern_tokenizer.h"

#include "base/url/unicode.h"

namespace tavrel::url::pattern {

// `pos` must be inside `s`, as the first byte is read unchecked. `*length` becomes more than 1
// only once the whole sequence has passed.
char32_t decode_code_point(std::string_view s, std::size_t pos, std::size_t* length) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  *length = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0xFFFD;
  }
  // The last byte needed sits at pos + need: a three-byte lead at 4 needs index 6, so a size of 6
  // is rejected.
  if (pos + need >= s.size()) return 0xFFFD;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Below min means an overlong form: C0 AF gives 0x2F, under 0x80, so it does not decode as "/".
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  *length = need + 1;
  return cp;
}

bool is_valid_name_code_point(char32_t cp, bool first) {
  if (cp == U'$' || cp == U'_') return true;
  if (cp < 0x80) {
    const bool alpha = (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z');
    return first ? alpha : alpha || (cp >= U'0' && cp <= U'9');
  }
  if (first) return has_id_start(cp);
  return cp == 0x200C || cp == 0x200D || has_id_continue(cp);
}

namespace {

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    const std::size_t n = input_.size();
    while (index_ < n) {
      seek_and_get(index_);
      if (cp_ == U'*') {
        add_default(TokenType::Asterisk);
        continue;
      }
      if (cp_ == U'+' || cp_ == U'?') {
        add_default(TokenType::OtherModifier);
        continue;
      }
      if (cp_ == U'\\') {
        if (next_ == n) {
          if (!error(next_, index_)) return make_error("pattern ends in a lone backslash");
          continue;
        }
        const std::size_t escaped_index = next_;
        // The token's index is the backslash, but its value is only the code point after it.
        get_next();
        add_with_length(TokenType::EscapedChar, next_, escaped_index);
        continue;
      }
      if (cp_ == U'{') {
        add_default(TokenType::Open);
        continue;
      }
      if (cp_ == U'}') {
        add_default(TokenType::Close);
        continue;
      }
      if (cp_ == U':') {
        std::size_t name_position = next_;
        const std::size_t name_start = name_position;
        while (name_position < n) {
          seek_and_get(name_position);
          // The failing code point has already moved next_ past itself, so the name's end is taken
          // from name_position. For ":id/" the value is "id" and scanning resumes at "/".
          if (!is_valid_name_code_point(cp_, name_position == name_start)) break;
          name_position = next_;
        }
        if (name_position <= name_start) {
          if (!error(name_start, index_)) return make_error("missing group name after ':'");
          continue;
        }
        add_with_length(TokenType::Name, name_position, name_start);
        continue;
      }
      if (cp_ == U'(') {
        if (!regexp()) return make_error("malformed regular expression group");
        continue;
      }
      add_default(TokenType::Char);
    }
    add_with_length(TokenType::End, index_, index_);
    // A member is not moved implicitly on return; without std::move the vector would be copied.
    return std::move(tokens_);
  }

 private:
  // Returns false when a strict tokenizer must fail.
  bool regexp() {
    // Finds the ")" that balances the "(" at index_. When lenient, a failure yields an InvalidChar
    // holding just that "(", and scanning resumes right after it.
    const std::size_t n = input_.size();
    int depth = 1;
    std::size_t position = next_;
    const std::size_t start = position;
    while (position < n) {
      seek_and_get(position);
      if (cp_ >= 0x80) return error(start, index_);
      if (position == start && cp_ == U'?') return error(start, index_);
      if (cp_ == U'\\') {
        if (next_ == n) return error(start, index_);
        get_next();
        if (cp_ >= 0x80) return error(start, index_);
        position = next_;
        continue;
      }
      if (cp_ == U')') {
        if (--depth == 0) {
          position = next_;
          break;
        }
      } else if (cp_ == U'(') {
        ++depth;
        if (next_ == n) return error(start, index_);
        // Peeks at the code point after a nested "(", which must be "?", so "(a(?:b))" passes and
        // "(a(b))" fails. Restoring next_ lets the loop read the "?" itself.
        const std::size_t temporary = next_;
        get_next();
        if (cp_ != U'?') return error(start, index_);
        next_ = temporary;
      }
      position = next_;
    }
    if (depth != 0) return error(start, index_);
    // Leaves out the closing ")": for "(ab)" start is 1 and position 4, giving 2. Depth 0
    // guarantees that position is past start, so this cannot wrap.
    const std::size_t length = position - start - 1;
    if (length == 0) return error(start, index_);
    add(TokenType::Regexp, position, start, length);
    return true;
  }

  void get_next() {
    std::size_t len = 0;
    cp_ = decode_code_point(input_, next_, &len);
    next_ += len;
  }
  void seek_and_get(std::size_t index) {
    next_ = index;
    get_next();
  }
  void add(TokenType type, std::size_t next_position, std::size_t value_position,
           std::size_t value_length) {
    tokens_.push_back(Token{type, index_, input_.substr(value_position, value_length)});
    index_ = next_position;
  }
  void add_with_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add_default(TokenType type) { add_with_length(type, next_, index_); }
  // In strict mode nothing is added and index_ stays put, so the caller must stop.
  bool error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::Strict) return false;
    add_with_length(TokenType::InvalidChar, next_position, value_position);
    return true;
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_ = 0;
  char32_t cp_ = 0;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace tavrel::url::pattern
