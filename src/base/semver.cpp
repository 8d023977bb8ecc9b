#include "base/semver.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace tavrel {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Quotes a character for an error text; bytes that would not print are shown in hex.
std::string quote(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte);
  return std::string("byte ") + hex;
}

// Digits only; nullopt when the value does not fit.
std::optional<std::uint64_t> to_number(std::string_view digits) {
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<SemVer> parse() {
    if (text_.empty()) return make_error("empty version text");
    SemVer v;
    if (auto e = core_number("major", v.major, "minor")) return *e;
    if (auto e = core_number("minor", v.minor, "patch")) return *e;
    if (auto e = core_number("patch", v.patch, nullptr)) return *e;
    if (at('-')) {
      ++pos_;
      if (auto e = pre_release(v.pre_release)) return *e;
    }
    if (at('+')) {
      ++pos_;
      if (auto e = build(v.build)) return *e;
    }
    return v;
  }

 private:
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  // Reads "0" or a number without leading zero and what must follow it: "." and the `following`
  // number, or for the patch number (`following` null) "-", "+" or the end.
  std::optional<Error> core_number(const char* name, std::uint64_t& out, const char* following) {
    const std::string what = std::string(name) + " version number";
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_]))
      ++pos_;
    const std::string_view digits = text_.substr(start, pos_ - start);
    if (digits.empty()) {
      if (pos_ == text_.size()) return make_error("missing " + what);
      return make_error("expected " + what + ", found " + quote(text_[pos_]));
    }
    if (digits.size() > 1 && digits[0] == '0') return make_error("invalid leading zero in " + what);
    const auto value = to_number(digits);
    if (!value) return make_error(what + " is too large");
    out = *value;

    if (following != nullptr) {
      if (pos_ == text_.size()) {
        return make_error(std::string("missing ") + following + " version number");
      }
      if (text_[pos_] != '.') {
        return make_error("unexpected character " + quote(text_[pos_]) + " after " + what);
      }
      ++pos_;
    } else if (pos_ < text_.size() && !at('-') && !at('+')) {
      return make_error("unexpected character " + quote(text_[pos_]) + " after " + what);
    }
    return std::nullopt;
  }

  // Reads one dot-separated identifier up to the end, a "." or, where `plus_ends` is set, a "+";
  // `where` names the section.
  std::optional<Error> identifier(const char* where, bool plus_ends, std::string_view& out) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '.' && !(plus_ends && text_[pos_] == '+')) {
      if (!is_identifier_char(text_[pos_])) {
        return make_error("unexpected character " + quote(text_[pos_]) + " in " + where);
      }
      ++pos_;
    }
    out = text_.substr(start, pos_ - start);
    if (out.empty()) return make_error(std::string("empty identifier in ") + where);
    return std::nullopt;
  }

  std::optional<Error> pre_release(std::vector<SemVer::Identifier>& out) {
    for (;;) {
      std::string_view id;
      if (auto e = identifier("pre-release", true, id)) return e;
      bool numeric = true;
      for (char c : id)
        numeric = numeric && is_digit(c);
      if (numeric) {
        if (id.size() > 1 && id[0] == '0') {
          return make_error("invalid leading zero in numeric pre-release identifier '" +
                            std::string(id) + "'");
        }
        const auto value = to_number(id);
        if (!value) {
          return make_error("numeric pre-release identifier '" + std::string(id) +
                            "' is too large");
        }
        out.emplace_back(*value);
      } else {
        out.emplace_back(std::string(id));
      }
      if (!at('.')) return std::nullopt;
      ++pos_;
    }
  }

  std::optional<Error> build(std::vector<std::string>& out) {
    for (;;) {
      std::string_view id;
      // "+" has no meaning inside build metadata, so it is reported as a stray character.
      if (auto e = identifier("build metadata", false, id)) return e;
      out.emplace_back(id);
      if (!at('.')) return std::nullopt;
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string identifier_text(const SemVer::Identifier& id) {
  if (const auto* number = std::get_if<std::uint64_t>(&id)) return std::to_string(*number);
  return std::get<std::string>(id);
}

// Numeric identifiers compare as numbers and rank below alphanumeric ones.
std::strong_ordering compare_identifier(const SemVer::Identifier& a, const SemVer::Identifier& b) {
  if (a.index() != b.index()) return a.index() <=> b.index();
  if (a.index() == 0) return std::get<0>(a) <=> std::get<0>(b);
  return std::get<1>(a) <=> std::get<1>(b);
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  return Parser(text).parse();
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) {
    out += (i == 0 ? "-" : ".") + identifier_text(pre_release[i]);
  }
  for (std::size_t i = 0; i < build.size(); ++i)
    out += (i == 0 ? "+" : ".") + build[i];
  return out;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above every pre-release of the same version.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace tavrel
