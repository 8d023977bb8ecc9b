#pragma once
// Lexical tokens of a URL pattern string. Token indices are byte offsets into the input.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrel::url::pattern {

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar,
};

struct Token {
  TokenType type = TokenType::InvalidChar;
  std::size_t index = 0;
  std::string_view value;  // points into the tokenised input
};

// Strict tokenising fails on any malformed construct; lenient tokenising turns it into
// InvalidChar tokens, as the constructor string parser needs.
enum class TokenizePolicy { Strict, Lenient };

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// Decodes the code point at `pos`; malformed UTF-8 yields U+FFFD for one byte.
char32_t decode_code_point(std::string_view s, std::size_t pos, std::size_t* length);

// Whether `cp` may start (first) or continue a group name, as in a script identifier.
bool is_valid_name_code_point(char32_t cp, bool first);

}  // namespace tavrel::url::pattern
