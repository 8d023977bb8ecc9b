/*
 * Parses a written accelerator such as "Ctrl+Shift+ArrowUp" into modifier flags and one portable
 * key name, here control, shift and "Up". The text is split at the plus signs; all parts but the
 * last must be modifiers, and the last must be a key. Upper and lower case make no difference.
 */
#include "shell/families/menu_accelerator.h"

#include <cctype>
#include <utility>
#include <vector>

namespace tavrel::shell {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Written names (lower-cased) and the portable names they stand for.
constexpr std::pair<std::string_view, std::string_view> kNamedKeys[] = {
    {"enter", "Enter"},
    {"return", "Enter"},
    {"space", "Space"},
    {"tab", "Tab"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"plus", "Plus"},
    {"minus", "Minus"},
    {"equal", "Equal"},
    {"comma", "Comma"},
    {"period", "Period"},
    {"slash", "Slash"},
    {"backslash", "Backslash"},
    {"semicolon", "Semicolon"},
    {"quote", "Quote"},
    {"backquote", "Backquote"},
    {"bracketleft", "BracketLeft"},
    {"bracketright", "BracketRight"},
    {"=", "Equal"},
    {"-", "Minus"},
    {",", "Comma"},
    {".", "Period"},
    {"/", "Slash"},
    {";", "Semicolon"},
    {"'", "Quote"},
    {"`", "Backquote"},
    {"[", "BracketLeft"},
    {"]", "BracketRight"},
    {"\\", "Backslash"},
};

bool is_alnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

std::string upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The portable name of one key, or empty when the name is unknown.
std::string key_name(std::string_view written) {
  const std::string name = lower(written);
  if (name.size() == 1 && is_alnum(name[0])) return upper(name);
  // Accepts names like "KeyA", which gives "A"; the next test does the same for "Digit5", which
  // gives "5".
  if (name.size() == 4 && name.starts_with("key") &&
      std::isalpha(static_cast<unsigned char>(name[3])))
    return upper(name.substr(3));
  if (name.size() == 6 && name.starts_with("digit") &&
      std::isdigit(static_cast<unsigned char>(name[5])))
    return name.substr(5);
  // Two or three characters starting with "f" are settled here and never reach the table, so a
  // name of that shape added to kNamedKeys would not be found.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int number = 0;
    for (char c : name.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return {};
      number = number * 10 + (c - '0');
    }
    // F1 to F24 pass; "f25" and "f0" are out of range, and a leading zero as in "f01" is refused.
    if (number >= 1 && number <= 24 && name[1] != '0') return "F" + std::to_string(number);
    return {};
  }
  for (const auto& [each, portable] : kNamedKeys) {
    if (each == name) return std::string(portable);
  }
  return {};
}

// Splits at "+", except that a "+" written as the key itself ("Ctrl++") stays a key.
std::vector<std::string_view> split_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A plus sign at the start of a part does not split. In "Ctrl++" the first one, at 4, ends
    // "Ctrl" and moves start to 5; the second sits at start and remains as the key. "Ctrl+" leaves
    // an empty last part, which the parser reports as a missing key.
    if (text[i] == '+' && i > start) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto fail = [&](std::string why) {
    return make_error("invalid accelerator `" + std::string(text) + "`: " + std::move(why));
  };
  std::vector<std::string_view> parts = split_parts(text);
  Accelerator accelerator;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string modifier = lower(parts[i]);
    // The "cmdorctrl" spellings mean control here, while "cmd" alone means super. Repeating a
    // modifier changes nothing.
    if (modifier == "ctrl" || modifier == "control" || modifier == "cmdorctrl" ||
        modifier == "commandorcontrol" || modifier == "cmdorcontrol" ||
        modifier == "commandorctrl") {
      accelerator.control = true;
    } else if (modifier == "shift") {
      accelerator.shift = true;
    } else if (modifier == "alt" || modifier == "option") {
      accelerator.alt = true;
    } else if (modifier == "super" || modifier == "cmd" || modifier == "command" ||
               modifier == "meta") {
      accelerator.super = true;
    } else {
      return fail("unknown modifier `" + std::string(parts[i]) + "`");
    }
  }
  const std::string_view key = parts.back();
  if (key.empty()) return fail("no key");
  // The bare sign needs its own case because the table knows this key only as "plus".
  accelerator.key = key == "+" ? "Plus" : key_name(key);
  if (accelerator.key.empty()) return fail("unknown key `" + std::string(key) + "`");
  return accelerator;
}

}  // namespace tavrel::shell
