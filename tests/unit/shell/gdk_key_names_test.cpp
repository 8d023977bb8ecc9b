// Menu accelerators as GTK binds them: every key the parser accepts names a real GDK key, the
// one a user presses. No display is needed.

#include "shell/platform/gtk/gdk_key_names.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/families/menu_accelerator.h"

namespace tavrel::shell::gtk {
namespace {

// Takes a written accelerator through both steps, the parser and then the GDK name, and returns
// the key value GDK gives that name. Modifiers are dropped, so `CmdOrCtrl+S` is compared as plain
// S. A text that does not parse gives 0, which equals none of the expected keys.
guint keyval_of(const std::string& written) {
  auto parsed = parse_accelerator(written);
  EXPECT_TRUE(parsed.ok()) << written << ": " << (parsed.ok() ? "" : parsed.message());
  if (!parsed) return 0;
  const std::string name = gdk_key_name(parsed->key);
  EXPECT_FALSE(name.empty()) << written << " -> " << parsed->key;
  // GDK answers an unknown name with its void symbol, so a misspelt name fails the comparison in
  // the caller.
  return gdk_keyval_from_name(name.c_str());
}

TEST(GdkKeyNames, EveryWrittenKeyIsTheGdkKeyPressed) {
  struct Case {
    std::string written;
    guint keyval;
  };
  // The spellings mix key codes such as `KeyQ`, short names such as `Esc` and bare characters. In
  // `Ctrl++` the first plus separates and the second is the key. Letters are expected as their
  // lower-case key values.
  const std::vector<Case> cases = {
      {"CmdOrCtrl+S", GDK_KEY_s},
      {"KeyQ", GDK_KEY_q},
      {"Digit7", GDK_KEY_7},
      {"0", GDK_KEY_0},
      {"F1", GDK_KEY_F1},
      {"F24", GDK_KEY_F24},
      {"Enter", GDK_KEY_Return},
      {"Return", GDK_KEY_Return},
      {"Space", GDK_KEY_space},
      {"Tab", GDK_KEY_Tab},
      {"Backspace", GDK_KEY_BackSpace},
      {"Delete", GDK_KEY_Delete},
      {"Esc", GDK_KEY_Escape},
      {"Insert", GDK_KEY_Insert},
      {"Home", GDK_KEY_Home},
      {"End", GDK_KEY_End},
      {"PageUp", GDK_KEY_Page_Up},
      {"PageDown", GDK_KEY_Page_Down},
      {"ArrowUp", GDK_KEY_Up},
      {"Down", GDK_KEY_Down},
      {"ArrowLeft", GDK_KEY_Left},
      {"Right", GDK_KEY_Right},
      {"Ctrl++", GDK_KEY_plus},
      {"Plus", GDK_KEY_plus},
      {"-", GDK_KEY_minus},
      {"=", GDK_KEY_equal},
      {",", GDK_KEY_comma},
      {"Period", GDK_KEY_period},
      {"/", GDK_KEY_slash},
      {"\\", GDK_KEY_backslash},
      {";", GDK_KEY_semicolon},
      {"Quote", GDK_KEY_apostrophe},
      {"`", GDK_KEY_grave},
      {"[", GDK_KEY_bracketleft},
      {"BracketRight", GDK_KEY_bracketright},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyval_of(c.written), c.keyval) << c.written;
  }
  // Every letter and function key, not only the samples above.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Shift does not change the expected key: `Shift+A` must still give the value of lower-case a,
    // since 'A' - 'A' + 'a' is 'a'.
    EXPECT_EQ(keyval_of(std::string("Shift+") + letter),
              gdk_unicode_to_keyval(static_cast<guint32>(letter - 'A' + 'a')))
        << letter;
  }
  for (int number = 1; number <= 24; ++number) {
    // GDK numbers the function keys consecutively, so F24 is GDK_KEY_F1 + 23.
    EXPECT_EQ(keyval_of("F" + std::to_string(number)), static_cast<guint>(GDK_KEY_F1 + number - 1))
        << number;
  }
}

TEST(GdkKeyNames, NamesThatAreNoPortableKeyHaveNone) {
  // `Page_Up` and `plus` are GDK's own names, while this function takes the parser's. F0 and F25
  // lie just outside the range, and `F1x` shows that the whole name must match, not a prefix.
  for (const char* name : {"", "a", "F0", "F25", "F1x", "Page_Up", "plus", "Hyper", "!"}) {
    EXPECT_EQ(gdk_key_name(name), "") << name;
  }
}

}  // namespace
}  // namespace tavrel::shell::gtk
