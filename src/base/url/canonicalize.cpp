#include "base/url/canonicalize.h"

#include <string>
#include <string_view>

#include "base/url/parser.h"
#include "base/url/percent_encode.h"

namespace tavrel::url {

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  std::string input(value);
  input += "://dummy.invalid/";
  auto parsed = Parser::parse(input, nullptr);
  if (!parsed) return make_error("invalid protocol");
  return parsed->scheme();
}

Result<std::string> canonicalize_username(std::string_view value) {
  std::string out;
  append_percent_encoded(out, value, kUserinfoSet);
  return out;
}

Result<std::string> canonicalize_password(std::string_view value) {
  return canonicalize_username(value);
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy = Parser::dummy_url();
  if (auto parsed = Parser::parse(value, dummy, State::Hostname); !parsed) {
    return make_error("invalid hostname");
  }
  return Parser::host(dummy).value_or(std::string());
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (!is_ascii_hex_digit(static_cast<unsigned char>(c)) && c != '[' && c != ']' && c != ':') {
      return make_error("invalid IPv6 hostname");
    }
    out.push_back(ascii_lower(c));
  }
  return out;
}

Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  Url dummy = Parser::dummy_url();
  if (protocol) Parser::set_scheme(dummy, *protocol);
  if (auto parsed = Parser::parse(value, dummy, State::Port); !parsed) {
    return make_error("invalid port");
  }
  return dummy.port();
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  std::string input = leading_slash ? std::string() : std::string("/-");
  input += value;
  Url dummy = Parser::dummy_url();
  Parser::set_path(dummy, "", false);
  if (auto parsed = Parser::parse(input, dummy, State::PathStart); !parsed) {
    return make_error("invalid pathname");
  }
  std::string result = Parser::path(dummy);
  if (!leading_slash) result.erase(0, 2);
  return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy = Parser::dummy_url();
  Parser::set_path(dummy, "", true);
  if (auto parsed = Parser::parse(value, dummy, State::OpaquePath); !parsed) {
    return make_error("invalid pathname");
  }
  return Parser::path(dummy);
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy = Parser::dummy_url();
  Parser::set_query(dummy, "");
  if (auto parsed = Parser::parse(value, dummy, State::Query); !parsed) {
    return make_error("invalid search");
  }
  return dummy.query().value_or(std::string());
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy = Parser::dummy_url();
  Parser::set_fragment(dummy, "");
  if (auto parsed = Parser::parse(value, dummy, State::Fragment); !parsed) {
    return make_error("invalid hash");
  }
  return dummy.fragment().value_or(std::string());
}

}  // namespace tavrel::url
