#include "shell/platform/gtk/gdk_key_names.h"

#include <cctype>
#include <utility>

namespace tavrel::shell::gtk {

namespace {

constexpr std::pair<std::string_view, std::string_view> kNamedKeys[] = {
    {"Enter", "Return"},
    {"Space", "space"},
    {"Tab", "Tab"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Escape", "Escape"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"Plus", "plus"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"Backslash", "backslash"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Backquote", "grave"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
};

}  // namespace

std::string gdk_key_name(std::string_view portable) {
  if (portable.size() == 1) {
    const auto c = static_cast<unsigned char>(portable[0]);
    // The lower-case letter's key: with Shift among the modifiers GDK matches it as well.
    if (std::isupper(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    if (std::isdigit(c)) return std::string(portable);
    return {};
  }
  // "F1" to "F24" carry the same names.
  if (portable.size() >= 2 && portable.size() <= 3 && portable[0] == 'F' && portable[1] != '0') {
    int number = 0;
    for (char c : portable.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return {};
      number = number * 10 + (c - '0');
    }
    return number <= 24 ? std::string(portable) : std::string();
  }
  for (const auto& [name, gdk] : kNamedKeys) {
    if (name == portable) return std::string(gdk);
  }
  return {};
}

}  // namespace tavrel::shell::gtk
