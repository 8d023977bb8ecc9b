#pragma once
// Keyboard shortcuts of menu items, written as modifiers and one key joined with "+":
// "CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl+Plus". Names are case-insensitive. Modifiers: Ctrl,
// Control, CmdOrCtrl, CommandOrControl (all the Control key here), Shift, Alt, Option, Super, Cmd,
// Command, Meta (the Super key). Keys: letters, digits, F1 to F24, KeyA..KeyZ, Digit0..Digit9,
// the punctuation characters = - , . / ; ' ` [ ] \ and the names Enter, Return, Space, Tab,
// Backspace, Delete, Escape, Esc, Insert, Home, End, PageUp, PageDown, Up, Down, Left, Right,
// ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Plus, Minus, Equal, Comma, Period, Slash, Backslash,
// Semicolon, Quote, Backquote, BracketLeft, BracketRight.

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::shell {

struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  // The key's portable name, which each backend maps to its own: a letter "A" to "Z", a digit
  // "0" to "9", "F1" to "F24", or one of Enter, Space, Tab, Backspace, Delete, Escape, Insert,
  // Home, End, PageUp, PageDown, Up, Down, Left, Right, Plus, Minus, Equal, Comma, Period, Slash,
  // Backslash, Semicolon, Quote, Backquote, BracketLeft, BracketRight.
  std::string key;

  bool operator==(const Accelerator&) const = default;
};

Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace tavrel::shell
