/*
 * Turns a pattern string into a list of parts, and turns such a list back into a regular
 * expression or a normalised pattern string. Parsing tokenizes the input, then walks the tokens
 * once, collecting fixed text until a group or a modified piece forces it out as a part of its
 * own. Segment and full wildcards are stored by type with an empty value, so the generators
 * rebuild their text and must be given the same options as the parse. Text held in the parts has
 * already passed through the encoding callback, and the generators escape it again for their own
 * syntax.
 */
#include "base/url/url_pattern_parts.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "base/url/url_pattern_tokenizer.h"

namespace tavrel::url::pattern {

namespace {

// add_part compares against this text too, so a group written "(.*)" becomes the same full
// wildcard as "*".
constexpr std::string_view kFullWildcardRegexp = ".*";

// With delimiter '/' this gives "[^\/]+?". Without a delimiter any character may match: "[^]" says
// so in script regular expressions, and the portable form spells it "[\s\S]" instead.
std::string segment_wildcard_regexp(const Options& options, bool portable = false) {
  if (options.delimiter == 0) return portable ? "[\\s\\S]+?" : "[^]+?";
  std::string result = "[^";
  result += escape_regexp_string(std::string_view(&options.delimiter, 1));
  result += "]+?";
  return result;
}

std::string_view modifier_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::Optional:
      return "?";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return "";
}

// Appends the pieces in place: chains of `+` on temporaries cost a copy each, and inlining them
// makes GCC warn about overlapping copies that cannot happen.
void append(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces)
    out += piece;
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// Used to decide whether text written straight after ":name" has to be kept apart from the name.
bool starts_with_name_code_point(std::string_view s) {
  if (s.empty()) return false;
  std::size_t len = 0;
  return is_valid_name_code_point(decode_code_point(s, 0, &len), false);
}

// Serves a single run: index_ and the numeric names are not reset, and the finished parts are
// moved out. Token pointers stay valid throughout because tokens_ is not changed once it has been
// filled.
class PatternParser {
 public:
  PatternParser(const Options& options, EncodingCallback encode)
      : options_(options), encode_(encode), segment_wildcard_(segment_wildcard_regexp(options)) {}

  Result<std::vector<Part>> run(std::string_view input) {
    auto tokens = tokenize(input, TokenizePolicy::Strict);
    if (!tokens) return tokens.error();
    tokens_ = std::move(tokens.value());
    while (index_ < tokens_.size()) {
      // A character directly before a group may be that group's prefix, so it is taken first and
      // its role decided once the next token is known.
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix;
        if (char_token) prefix = std::string(char_token->value);
        // A character other than the option prefix is plain text. With prefix '/', "/:id" gives
        // the group the prefix "/", while in "a:id" the "a" moves to pending_ and the prefix is
        // empty.
        if (!prefix.empty() &&
            (options_.prefix == 0 || prefix.size() != 1 || prefix[0] != options_.prefix)) {
          pending_ += prefix;
          prefix.clear();
        }
        if (auto r = flush_pending(); !r) return r.error();
        const Token* modifier_token = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, "", modifier_token); !r) {
          return r.error();
        }
        continue;
      }
      // No group followed, so the character consumed above is fixed text after all.
      const Token* fixed_token = char_token;
      if (!fixed_token) fixed_token = try_consume(TokenType::EscapedChar);
      if (fixed_token) {
        pending_ += fixed_token->value;
        continue;
      }
      // Braces hold text, at most one group, then text. A second group or a nested '{' stops
      // before the '}' and is reported as an error. Unlike the bare form, any text here can be a
      // prefix: "{ab:id}" has the prefix "ab".
      if (try_consume(TokenType::Open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::Name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (!try_consume(TokenType::Close)) return make_error("'{' without matching '}'");
        const Token* modifier_token = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier_token); !r) {
          return r.error();
        }
        continue;
      }
      // What remains is the end of the pattern, where the last text must still be emitted, or a
      // stray token such as an unmatched '}'.
      if (auto r = flush_pending(); !r) return r.error();
      if (!try_consume(TokenType::End)) return make_error("unexpected character in pattern");
    }
    return std::move(parts_);
  }

 private:
  // Advances only on a match, so callers can probe one type after another without losing a token.
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    // An asterisk directly after a group is a modifier, so "**" is a full wildcard repeated zero
    // or more times.
    if (const Token* t = try_consume(TokenType::OtherModifier)) return t;
    return try_consume(TokenType::Asterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::Regexp);
    // After a name the asterisk is left for try_consume_modifier: ":id*" repeats the group and
    // does not add a wildcard.
    if (!name_token && !t) t = try_consume(TokenType::Asterisk);
    return t;
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* t = try_consume(TokenType::Char);
      if (!t) t = try_consume(TokenType::EscapedChar);
      if (!t) break;
      result += t->value;
    }
    return result;
  }

  // Emits the collected text as one part, encoded as a whole and not character by character. Does
  // nothing when no text is waiting, so calling it twice is harmless.
  Result<void> flush_pending() {
    if (pending_.empty()) return {};
    auto encoded = encode_(pending_);
    if (!encoded) return encoded.error();
    pending_.clear();
    Part part;
    part.type = PartType::FixedText;
    part.value = std::move(encoded.value());
    parts_.push_back(std::move(part));
    return {};
  }

  Result<void> add_part(const std::string& prefix, const Token* name_token,
                        const Token* regexp_or_wildcard, const std::string& suffix,
                        const Token* modifier_token) {
    Modifier modifier = Modifier::None;
    if (modifier_token) {
      if (modifier_token->value == "?") {
        modifier = Modifier::Optional;
      } else if (modifier_token->value == "*") {
        modifier = Modifier::ZeroOrMore;
      } else if (modifier_token->value == "+") {
        modifier = Modifier::OneOrMore;
      }
    }
    // Braces around bare text without a modifier mean nothing, so "{ab}c" collects as the single
    // text "abc".
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::None) {
      pending_ += prefix;
      return {};
    }
    // Earlier text has to become a part before this one to keep the list in pattern order.
    if (auto r = flush_pending(); !r) return r;
    if (!name_token && !regexp_or_wildcard) {
      // An empty group such as "{}?" adds no part.
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return encoded.error();
      Part part;
      part.type = PartType::FixedText;
      part.value = std::move(encoded.value());
      part.modifier = modifier;
      parts_.push_back(std::move(part));
      return {};
    }
    std::string regexp_value;
    if (!regexp_or_wildcard) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    PartType type = PartType::Regexp;
    // Comparing the text catches both a bare ":id", which was given this value above, and a group
    // whose expression is spelled the same way.
    if (regexp_value == segment_wildcard_) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else {
      // Only unnamed groups advance the counter: "(x):a(y)(z)" names its groups 0, a and 1.
      name = std::to_string(next_numeric_name_++);
    }
    for (const Part& p : parts_) {
      if (p.name == name) return make_error("duplicate group name '" + name + "'");
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return encoded_prefix.error();
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return encoded_suffix.error();
    Part part;
    part.type = type;
    part.value = std::move(regexp_value);
    part.modifier = modifier;
    part.name = std::move(name);
    part.prefix = std::move(encoded_prefix.value());
    part.suffix = std::move(encoded_suffix.value());
    parts_.push_back(std::move(part));
    return {};
  }

  Options options_;
  EncodingCallback encode_;
  std::string segment_wildcard_;
  std::vector<Token> tokens_;
  std::vector<Part> parts_;
  // Fixed text not yet encoded or emitted.
  std::string pending_;
  std::size_t index_ = 0;
  int next_numeric_name_ = 0;
};

}  // namespace

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               EncodingCallback encode) {
  return PatternParser(options, encode).run(input);
}

namespace {

// Puts a backslash before every character of `input` that is one of `specials`.
std::string escape_characters(std::string_view input, std::string_view specials) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    // Working by bytes is enough for UTF-8, since the specials are ASCII and no byte of a
    // multi-byte sequence is.
    if (specials.find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

}  // namespace

std::string escape_regexp_string(std::string_view input) {
  return escape_characters(input, ".+*?^${}()[]|/\\");
}

std::string escape_pattern_string(std::string_view input) {
  return escape_characters(input, "+*?:{}()\\");
}

// Each part other than fixed text contributes one capturing group of its own, in list order; the
// other parentheses added here do not capture. An empty list gives "^$".
std::string generate_regular_expression(const std::vector<Part>& parts, const Options& options,
                                        bool portable) {
  std::string result = "^";
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:";
        result += escape_regexp_string(part.value);
        result += ")";
        result += modifier_string(part.modifier);
      }
      continue;
    }
    std::string value = part.value;
    if (part.type == PartType::SegmentWildcard) {
      value = segment_wildcard_regexp(options, portable);
    } else if (part.type == PartType::FullWildcard) {
      value = kFullWildcardRegexp;
    }
    const bool repeating =
        part.modifier == Modifier::ZeroOrMore || part.modifier == Modifier::OneOrMore;
    if (portable && part.type == PartType::FullWildcard && part.modifier == Modifier::Optional &&
        part.prefix.empty() && part.suffix.empty()) {
      // std::regex lets an optional group match empty where the script engine rejects the
      // empty iteration and leaves the group undefined; ".+" gives the script engine's result.
      value = ".+";
    }
    if (part.prefix.empty() && part.suffix.empty()) {
      if (!repeating) {
        append(result, {"(", value, ")", modifier_string(part.modifier)});
      } else {
        // The repetition sits inside the capture, so the group holds everything matched and not
        // just the last round.
        append(result, {"((?:", value, ")", modifier_string(part.modifier), ")"});
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (!repeating) {
      append(result, {"(?:", prefix, "(", value, ")", suffix, ")", modifier_string(part.modifier)});
      continue;
    }
    // The first value is followed by rounds of suffix, prefix and value, all inside the capture.
    // With prefix "/" and a segment wildcard, "/a/b" captures "a/b": the separators between rounds
    // are kept, the outer prefix and suffix are not.
    append(result, {"(?:", prefix, "((?:", value, ")(?:", suffix, prefix, "(?:", value, "))*)",
                    suffix, ")"});
    // The expression already demands one round and repeats by itself, so OneOrMore needs no
    // modifier and ZeroOrMore makes the whole optional.
    if (part.modifier == Modifier::ZeroOrMore) result += "?";
  }
  result += "$";
  return result;
}

// Writes braces only where they carry a modifier or where the plain form could be read back
// differently.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += "{";
      result += escape_pattern_string(part.value);
      result += "}";
      result += modifier_string(part.modifier);
      continue;
    }
    // Names starting with a digit were assigned by the parser and are not written out.
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    const bool prefix_is_option_prefix =
        part.prefix.size() == 1 && options.prefix != 0 && part.prefix[0] == options.prefix;
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && !prefix_is_option_prefix);
    // What follows could be absorbed by the name. Group "a" before the text "b" would read as
    // ":ab", so it becomes "{:a}b"; before an unnamed "(x)" it would take x as its own expression.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        needs_grouping = starts_with_name_code_point(next->value);
      } else {
        needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
      }
    }
    // The parser would take the preceding character as this group's prefix. With prefix '/', text
    // "/" and then a prefixless "id" is written "/{:id}".
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::FixedText && !previous->value.empty() && options.prefix != 0 &&
        previous->value.back() == options.prefix) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) {
      result += ":";
      result += part.name;
    }
    if (part.type == PartType::Regexp) {
      append(result, {"(", part.value, ")"});
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      // Without a name there is no short form, so the expression is spelled out; add_part
      // recognises it and restores the type.
      append(result, {"(", segment_wildcard_regexp(options), ")"});
    } else if (part.type == PartType::FullWildcard) {
      // A bare "*" after an unmodified group would be read as that group's modifier, as it would
      // after a name, so "(.*)" is written there. An earlier modifier, an opening brace or a
      // prefix keeps the two apart.
      if (!custom_name &&
          (!previous || previous->type == PartType::FixedText ||
           previous->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(";
        result += kFullWildcardRegexp;
        result += ")";
      }
    }
    // The backslash ends the name: group "a" with suffix "b" is written "{:a\b}", where "{:ab}"
    // would name the group "ab".
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        starts_with_name_code_point(part.suffix)) {
      result += '\\';
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace tavrel::url::pattern
