// The menu family over the Windows services, as a page uses it: the default menu as the window's
// native bar, a change of an item's text, and a chosen item reaching the page as its event.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "shell/event_hub.h"
#include "shell/families/builtin_families.h"
#include "shell/families/menu_toolkit.h"
#include "shell/families_fixture.h"
#include "shell/platform/win32/services_win32.h"
#include "win32/menu_window.h"

namespace tavrel::shell::win32 {
namespace {

std::wstring menu_text(HMENU menu, int position) {
  wchar_t text[300] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 300, MF_BYPOSITION);
  return text;
}

class Win32MenuFamily : public FamilyFixture {
 protected:
  Win32MenuFamily() : FamilyFixture(make_menu_family), window_("main") {
    shell_.set_services(make_services(shell_));
    shell_.add_window(&window_);
  }
  ~Win32MenuFamily() override { shell_.remove_window(&window_); }

  MenuWindow window_;
};

TEST_F(Win32MenuFamily, ThePagesMenuIsTheWindowsNativeBar) {
  const Json menu = ok("create_default");
  ok("set_as_window_menu", {{"rid", menu["rid"]}});
  HMENU bar = GetMenu(window_.native_handle());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 5);
  EXPECT_EQ(menu_text(bar, 0), L"File");
  EXPECT_EQ(menu_text(bar, 4), L"Help");
  EXPECT_EQ(menu_text(GetSubMenu(bar, 4), 0), L"About Tavrel");
  EXPECT_EQ(menu_text(GetSubMenu(bar, 0), 0), L"Close Window\tCtrl+W");

  // A page's own item, appended to the bar and renamed.
  const Json save = ok("new", {{"kind", "MenuItem"}, {"id", "save"}, {"text", "Save"}});
  ok("append", {{"rid", menu["rid"]}, {"items", Json::array({save["rid"]})}});
  ASSERT_EQ(GetMenuItemCount(bar), 6);
  EXPECT_EQ(menu_text(bar, 5), L"Save");
  ok("set_text", {{"rid", save["rid"]}, {"text", "Save all"}});
  EXPECT_EQ(menu_text(bar, 5), L"Save all");

  // Chosen, it reaches the listening page as the menu event with its id.
  shell_.events().listen({"main", "main"}, std::string(kMenuEvent), 7);
  SendMessageW(window_.native_handle(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(bar, 5), 0), 0);
  ASSERT_EQ(window_.delivered.size(), 1u);
  EXPECT_NE(window_.delivered[0].find("\"save\""), std::string::npos) << window_.delivered[0];
  EXPECT_NE(window_.delivered[0].find(kMenuEvent), std::string::npos) << window_.delivered[0];
}

}  // namespace
}  // namespace tavrel::shell::win32
