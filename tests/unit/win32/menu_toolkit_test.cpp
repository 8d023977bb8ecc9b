// Native menus on a real Wine window: the bar read back item by item, changes that reach only
// the entries that changed, activation through WM_COMMAND, and context menus shown and dismissed.

#include "shell/platform/win32/menu_toolkit.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/system/wide_text.h"
#include "description/build_description.h"
#include "shell/platform/win32/window_access.h"
#include "shell/shell_context.h"
#include "win32/menu_window.h"

namespace tavrel::shell::win32 {
namespace {

using NodePtr = std::shared_ptr<MenuNode>;

// What the system reports of one entry of a native menu.
struct ReadEntry {
  std::wstring text;
  UINT type = 0;
  UINT state = 0;
  UINT id = 0;
  HMENU submenu = nullptr;
  HBITMAP bitmap = nullptr;
  bool operator==(const ReadEntry&) const = default;
};

std::vector<ReadEntry> read_menu(HMENU menu) {
  std::vector<ReadEntry> entries;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_BITMAP;
    wchar_t text[512] = {};
    info.dwTypeData = text;
    info.cch = 511;
    EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
    entries.push_back(ReadEntry{(info.fType & MFT_SEPARATOR) ? L"" : text, info.fType, info.fState,
                                info.wID, info.hSubMenu, info.hbmpItem});
  }
  return entries;
}

NodePtr node(MenuKind kind, std::string id, std::string text, std::vector<NodePtr> items = {}) {
  auto made = std::make_shared<MenuNode>(kind, std::move(id));
  made->set_text(std::move(text));
  if (!items.empty()) {
    EXPECT_TRUE(made->append(items).ok());
  }
  return made;
}

NodePtr predefined(PredefinedItem item) {
  auto made = std::make_shared<MenuNode>(MenuKind::Predefined, "");
  made->set_predefined(item);
  made->set_text(predefined_label(item, "Tavrel"));
  made->set_accelerator(predefined_accelerator(item));
  return made;
}

class Win32Menus : public ::testing::Test {
 protected:
  Win32Menus()
      : description_(description::build_description({}).value()),
        shell_(
            description_, nullptr, [](std::function<void()> task) { task(); }, "1.0.0"),
        window_("main"),
        toolkit_(make_menu_toolkit(shell_)) {
    shell_.add_window(&window_);
    open_ = node(MenuKind::Item, "open", "Open");
    open_->set_accelerator(parse_accelerator("CmdOrCtrl+Shift+O").value());
    autosave_ = node(MenuKind::Check, "autosave", "Autosave");
    autosave_->set_checked(true);
    picture_ = node(MenuKind::Icon, "picture", "Picture");
    picture_->set_icon(std::make_shared<const RgbaImage>(
        make_rgba_image(std::vector<std::uint8_t>(32 * 32 * 4, 200), 32, 32).value()));
    file_ = node(MenuKind::Submenu, "file", "File",
                 {open_, autosave_, predefined(PredefinedItem::Separator), picture_,
                  predefined(PredefinedItem::Copy), predefined(PredefinedItem::Fullscreen)});
    help_ = node(MenuKind::Item, "help", "Help & Info");
    help_->set_enabled(false);
    bar_ = node(MenuKind::Menu, "bar", "", {file_, help_});
  }
  ~Win32Menus() override { shell_.remove_window(&window_); }

  // Sets the bar and records every activation.
  HMENU show_bar() {
    auto set = toolkit_->set_menu_bar(
        window_, bar_, [this](const MenuNode& item) { activated_.push_back(item.id()); });
    EXPECT_TRUE(set.ok()) << set.message();
    return GetMenu(window_.native_handle());
  }

  HMENU file_menu(HMENU bar) { return GetSubMenu(bar, 0); }

  UINT command_of(HMENU menu, int position) { return GetMenuItemID(menu, position); }

  description::AppDescription description_;
  ShellContext shell_;
  MenuWindow window_;
  std::shared_ptr<MenuToolkit> toolkit_;
  NodePtr open_, autosave_, picture_, file_, help_, bar_;
  std::vector<std::string> activated_;
};

TEST_F(Win32Menus, BarOnARealWindowReadsBackAsTheModel) {
  HMENU bar = show_bar();
  ASSERT_NE(bar, nullptr);
  const std::vector<ReadEntry> top = read_menu(bar);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].text, L"File");
  ASSERT_NE(top[0].submenu, nullptr);
  // The ampersand shows as itself; the item is greyed.
  EXPECT_EQ(top[1].text, L"Help && Info");
  EXPECT_TRUE(top[1].state & MFS_DISABLED);
  EXPECT_EQ(top[1].submenu, nullptr);

  const std::vector<ReadEntry> file = read_menu(top[0].submenu);
  ASSERT_EQ(file.size(), 6u);
  EXPECT_EQ(file[0].text, L"Open\tCtrl+Shift+O");
  EXPECT_FALSE(file[0].state & (MFS_DISABLED | MFS_CHECKED));
  EXPECT_EQ(file[1].text, L"Autosave");
  EXPECT_TRUE(file[1].state & MFS_CHECKED);
  EXPECT_TRUE(file[2].type & MFT_SEPARATOR);
  EXPECT_EQ(file[3].text, L"Picture");
  ASSERT_NE(file[3].bitmap, nullptr);
  BITMAP picture{};
  ASSERT_EQ(GetObjectW(file[3].bitmap, sizeof picture, &picture), int{sizeof picture});
  EXPECT_EQ(picture.bmWidth, GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(picture.bmBitsPixel, 32);
  EXPECT_EQ(file[4].text, L"Copy\tCtrl+C");
  EXPECT_EQ(file[5].text, L"Toggle Full Screen\tF11");
  // Every item that can be chosen has a command id of its own.
  std::vector<UINT> ids;
  for (int i : {0, 1, 3, 4, 5}) {
    EXPECT_NE(file[i].id, 0u);
    for (UINT other : ids)
      EXPECT_NE(file[i].id, other);
    ids.push_back(file[i].id);
  }
  EXPECT_NE(top[1].id, 0u);
}

TEST_F(Win32Menus, ChangesReachOnlyTheEntriesThatChanged) {
  HMENU bar = show_bar();
  HMENU file = file_menu(bar);
  const std::vector<ReadEntry> before = read_menu(file);
  const std::vector<ReadEntry> top_before = read_menu(bar);

  // One item changes text, state and shortcut; the others stay as they were, ids and all.
  open_->set_text("Open & Go");
  open_->set_enabled(false);
  open_->set_accelerator(std::nullopt);
  toolkit_->item_changed(*open_);
  autosave_->set_checked(false);
  toolkit_->item_changed(*autosave_);
  std::vector<ReadEntry> after = read_menu(file);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0].text, L"Open && Go");
  EXPECT_TRUE(after[0].state & MFS_DISABLED);
  EXPECT_EQ(after[0].id, before[0].id);
  EXPECT_FALSE(after[1].state & MFS_CHECKED);
  for (std::size_t i = 2; i < after.size(); ++i)
    EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_EQ(read_menu(bar), top_before);

  // A new icon replaces the bitmap of that entry only.
  picture_->set_icon(std::make_shared<const RgbaImage>(
      make_rgba_image(std::vector<std::uint8_t>(8 * 4 * 4, 90), 8, 4).value()));
  const HBITMAP earlier_bitmap = read_menu(file)[3].bitmap;
  toolkit_->item_changed(*picture_);
  after = read_menu(file);
  BITMAP small{};
  EXPECT_NE(after[3].bitmap, earlier_bitmap);
  EXPECT_EQ(GetObjectW(earlier_bitmap, sizeof small, &small), 0);
  ASSERT_EQ(GetObjectW(after[3].bitmap, sizeof small, &small), int{sizeof small});
  EXPECT_EQ(small.bmWidth, 8);
  EXPECT_EQ(small.bmHeight, 4);

  // Two items go in before the second; the entries around them are the same entries.
  const std::vector<ReadEntry> kept = read_menu(file);
  auto first = node(MenuKind::Item, "new-1", "New one");
  auto second = node(MenuKind::Submenu, "new-2", "Recent", {node(MenuKind::Item, "r", "Report")});
  ASSERT_TRUE(file_->insert(1, {first, second}).ok());
  toolkit_->items_inserted(*file_, 1, 2);
  after = read_menu(file);
  ASSERT_EQ(after.size(), kept.size() + 2);
  EXPECT_EQ(after[0], kept[0]);
  EXPECT_EQ(after[1].text, L"New one");
  EXPECT_EQ(after[2].text, L"Recent");
  ASSERT_NE(after[2].submenu, nullptr);
  EXPECT_EQ(read_menu(after[2].submenu).at(0).text, L"Report");
  for (std::size_t i = 1; i < kept.size(); ++i)
    EXPECT_EQ(after[i + 2], kept[i]) << i;

  // The same item in two places: a change reaches both.
  ASSERT_TRUE(second->append({open_}).ok());
  toolkit_->items_inserted(*second, 1, 1);
  open_->set_text("Open it");
  toolkit_->item_changed(*open_);
  EXPECT_EQ(read_menu(after[2].submenu).at(1).text, L"Open it");
  EXPECT_EQ(read_menu(file).at(0).text, L"Open it");

  // With an icon in it, whose bitmap goes with the submenu.
  ASSERT_TRUE(second->append({picture_}).ok());
  toolkit_->items_inserted(*second, 2, 1);
  const HBITMAP inner_bitmap = read_menu(after[2].submenu).at(2).bitmap;
  ASSERT_NE(inner_bitmap, nullptr);

  // The submenu goes; the entries after it move up unchanged.
  const std::vector<ReadEntry> with_submenu = read_menu(file);
  ASSERT_TRUE(file_->remove_at(2).ok());
  toolkit_->item_removed(*file_, 2);
  after = read_menu(file);
  ASSERT_EQ(after.size(), with_submenu.size() - 1);
  EXPECT_FALSE(IsMenu(with_submenu[2].submenu));
  BITMAP gone{};
  EXPECT_EQ(GetObjectW(inner_bitmap, sizeof gone, &gone), 0);
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(after[i], with_submenu[i < 2 ? i : i + 1]) << i;

  // An item in the bar itself.
  ASSERT_TRUE(bar_->append({node(MenuKind::Item, "tail", "Tail")}).ok());
  toolkit_->items_inserted(*bar_, 2, 1);
  const std::vector<ReadEntry> top = read_menu(bar);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[2].text, L"Tail");
  EXPECT_EQ(top[0], top_before[0]);
}

TEST_F(Win32Menus, ActivationThroughWmCommandReachesTheCallbackOnce) {
  HMENU bar = show_bar();
  HWND hwnd = window_.native_handle();
  HMENU file = file_menu(bar);
  auto send = [&](UINT id, LPARAM lparam = 0) {
    return SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), lparam);
  };
  send(command_of(file, 0));
  EXPECT_EQ(activated_, std::vector<std::string>{"open"});

  // A check item flips in the model and in the menu before the callback hears of it.
  send(command_of(file, 1));
  EXPECT_FALSE(autosave_->checked());
  EXPECT_FALSE(read_menu(file)[1].state & MFS_CHECKED);
  send(command_of(file, 1));
  EXPECT_TRUE(autosave_->checked());
  EXPECT_TRUE(read_menu(file)[1].state & MFS_CHECKED);
  EXPECT_EQ(activated_, (std::vector<std::string>{"open", "autosave", "autosave"}));

  // Predefined items act by themselves.
  send(command_of(file, 4));
  EXPECT_EQ(window_.edits, std::vector<PredefinedItem>{PredefinedItem::Copy});
  send(command_of(file, 5));
  EXPECT_EQ(window_.fullscreen_requests, std::vector<bool>{true});
  EXPECT_EQ(activated_.size(), 3u);

  // A control's notification with the same code, an unknown id and another window's message are
  // none of the bar's.
  EXPECT_FALSE(handle_menu_command(hwnd, MAKEWPARAM(command_of(file, 0), 0),
                                   reinterpret_cast<LPARAM>(hwnd)));
  EXPECT_FALSE(handle_menu_command(hwnd, MAKEWPARAM(0xFFF0, 0), 0));
  MenuWindow other("other");
  EXPECT_FALSE(handle_menu_command(other.native_handle(), MAKEWPARAM(command_of(file, 0), 0), 0));
  EXPECT_EQ(activated_.size(), 3u);
}

TEST_F(Win32Menus, ShortcutsOfBarItemsRunThem) {
  show_bar();
  HWND hwnd = window_.native_handle();
  // A key pressed with `held` down, as the message loop hands it on.
  auto press = [&](WPARAM key, std::initializer_list<int> held) {
    BYTE state[256] = {};
    for (int each : held)
      state[each] = 0x80;
    SetKeyboardState(state);
    MSG message{hwnd, WM_KEYDOWN, key, 0, 0, {}};
    const bool ran = translate_menu_accelerator(message);
    BYTE released[256] = {};
    SetKeyboardState(released);
    return ran;
  };
  EXPECT_TRUE(press('O', {VK_CONTROL, VK_SHIFT}));
  EXPECT_EQ(activated_, std::vector<std::string>{"open"});
  EXPECT_FALSE(press('O', {VK_CONTROL}));
  EXPECT_TRUE(press(VK_F11, {}));
  EXPECT_EQ(window_.fullscreen_requests, std::vector<bool>{true});
  // Copy only shows its shortcut: the web view handles the key.
  EXPECT_FALSE(press('C', {VK_CONTROL}));
  EXPECT_TRUE(window_.edits.empty());

  // A changed shortcut replaces the earlier one; a disabled item's does nothing.
  open_->set_accelerator(parse_accelerator("Ctrl+Period").value());
  toolkit_->item_changed(*open_);
  EXPECT_FALSE(press('O', {VK_CONTROL, VK_SHIFT}));
  EXPECT_TRUE(press(VK_OEM_PERIOD, {VK_CONTROL}));
  open_->set_enabled(false);
  toolkit_->item_changed(*open_);
  EXPECT_FALSE(press(VK_OEM_PERIOD, {VK_CONTROL}));
  EXPECT_EQ(activated_, (std::vector<std::string>{"open", "open"}));
  // Another window's keys are not the bar's.
  MenuWindow other("other");
  MSG elsewhere{other.native_handle(), WM_KEYDOWN, VK_F11, 0, 0, {}};
  EXPECT_FALSE(translate_menu_accelerator(elsewhere));
}

TEST_F(Win32Menus, BarsGoWithTheirMenuAndTheirWindow) {
  HMENU first = show_bar();
  ASSERT_NE(first, nullptr);
  // Another bar takes the place of the first, which is freed.
  auto second = node(MenuKind::Menu, "second", "", {node(MenuKind::Item, "x", "X")});
  ASSERT_TRUE(toolkit_->set_menu_bar(window_, second, [](const MenuNode&) {}).ok());
  HMENU shown = GetMenu(window_.native_handle());
  EXPECT_NE(shown, first);
  EXPECT_FALSE(IsMenu(first));
  EXPECT_EQ(read_menu(shown).at(0).text, L"X");
  // The bar's menu goes: so does the bar.
  second.reset();
  EXPECT_EQ(GetMenu(window_.native_handle()), nullptr);
  EXPECT_FALSE(IsMenu(shown));

  // The window goes: its bar is freed, and later changes of the items reach nothing.
  HMENU again = show_bar();
  ASSERT_NE(again, nullptr);
  window_.close();
  EXPECT_FALSE(IsMenu(again));
  open_->set_text("gone");
  toolkit_->item_changed(*open_);
  ASSERT_TRUE(file_->append({node(MenuKind::Item, "late", "Late")}).ok());
  toolkit_->items_inserted(*file_, file_->items().size() - 1, 1);
  EXPECT_FALSE(toolkit_->set_menu_bar(window_, bar_, [](const MenuNode&) {}).ok());
}

// While a context menu is open, `act` runs once with its window, from a timer of the menu's
// modal loop.
struct WhileOpen {
  static inline std::function<void(HWND)> act;
  static void CALLBACK tick(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu)) return;
    KillTimer(nullptr, timer);
    if (act) act(menu);
  }
};

TEST_F(Win32Menus, ContextMenuShownAtItsPositionAndDismissed) {
  HWND hwnd = window_.native_handle();
  RECT seen{};
  WhileOpen::act = [&](HWND menu) {
    GetWindowRect(menu, &seen);
    EndMenu();
  };
  SetTimer(nullptr, 0, 50, &WhileOpen::tick);
  auto shown = toolkit_->popup(window_, file_, platform::Position{30, 40},
                               [this](const MenuNode& item) { activated_.push_back(item.id()); });
  ASSERT_TRUE(shown.ok()) << shown.message();
  POINT corner{30, 40};
  ClientToScreen(hwnd, &corner);
  EXPECT_EQ(seen.left, corner.x);
  EXPECT_EQ(seen.top, corner.y);
  EXPECT_TRUE(activated_.empty());

  // Chosen with the keyboard: the first item, reported once with the item.
  WhileOpen::act = [](HWND menu) {
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  };
  SetTimer(nullptr, 0, 50, &WhileOpen::tick);
  shown = toolkit_->popup(window_, file_, std::nullopt,
                          [this](const MenuNode& item) { activated_.push_back(item.id()); });
  ASSERT_TRUE(shown.ok()) << shown.message();
  EXPECT_EQ(activated_, std::vector<std::string>{"open"});
  WhileOpen::act = nullptr;
}

}  // namespace
}  // namespace tavrel::shell::win32
