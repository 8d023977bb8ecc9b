#include "shell/platform/win32/menu_toolkit.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/system/wide_text.h"
#include "description/app_description.h"
#include "shell/platform/win32/window_access.h"
#include "shell/shell_context.h"

namespace tavrel::shell::win32 {

namespace {

using NodePtr = std::shared_ptr<MenuNode>;
using SharedActivate = std::shared_ptr<const MenuToolkit::Activate>;

// Command ids travel in the low word of WM_COMMAND's wparam; 0 is no command.
constexpr UINT kFirstCommand = 1;
constexpr UINT kLastCommand = 0xFFFF;

const wchar_t* key_text(const std::string& key) {
  static const std::map<std::string, const wchar_t*> kNames = {
      {"Enter", L"Enter"}, {"Space", L"Space"},   {"Tab", L"Tab"},        {"Backspace", L"Bksp"},
      {"Delete", L"Del"},  {"Escape", L"Esc"},    {"Insert", L"Ins"},     {"Home", L"Home"},
      {"End", L"End"},     {"PageUp", L"PgUp"},   {"PageDown", L"PgDn"},  {"Up", L"Up"},
      {"Down", L"Down"},   {"Left", L"Left"},     {"Right", L"Right"},    {"Plus", L"+"},
      {"Minus", L"-"},     {"Equal", L"="},       {"Comma", L","},        {"Period", L"."},
      {"Slash", L"/"},     {"Backslash", L"\\"},  {"Semicolon", L";"},    {"Quote", L"'"},
      {"Backquote", L"`"}, {"BracketLeft", L"["}, {"BracketRight", L"]"},
  };
  auto it = kNames.find(key);
  return it == kNames.end() ? nullptr : it->second;
}

std::wstring accelerator_text(const Accelerator& accelerator) {
  std::wstring text;
  if (accelerator.control) text += L"Ctrl+";
  if (accelerator.alt) text += L"Alt+";
  if (accelerator.shift) text += L"Shift+";
  if (accelerator.super) text += L"Win+";
  if (const wchar_t* name = key_text(accelerator.key)) {
    text += name;
  } else {
    text += system::widen(accelerator.key);  // letters, digits and F1 to F24 as they are
  }
  return text;
}

// What one menu entry shows now, so that a change touches only what differs.
struct Shown {
  std::wstring text;
  bool enabled = true;
  bool checked = false;
  std::shared_ptr<const RgbaImage> icon;
};

// One entry of a native menu: an item, a separator or a submenu.
struct Entry {
  std::weak_ptr<MenuNode> node;
  std::uint64_t serial = 0;
  UINT command = 0;         // items only
  HMENU submenu = nullptr;  // submenus only; destroyed with its parent
  HBITMAP bitmap = nullptr;
  Shown shown;
};

// Where the items of one native menu go when chosen.
struct Context {
  std::string window_label;
  HWND window = nullptr;
  SharedActivate activate;
};

// A native menu showing the items of one holder node (a Menu or a Submenu).
struct Place {
  std::uint64_t holder = 0;
  std::shared_ptr<const Context> context;
  std::vector<Entry> entries;
};

// A 32-bit top-down bitmap of the icon, premultiplied as menus draw them, fitted into the small
// icon size; smaller icons keep their size.
HBITMAP icon_bitmap(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return nullptr;
  const int side = std::max(1, GetSystemMetrics(SM_CXSMICON));
  const double scale = std::min(
      1.0, static_cast<double>(side) / static_cast<double>(std::max(image.width, image.height)));
  const int width = std::max(1, static_cast<int>(image.width * scale));
  const int height = std::max(1, static_cast<int>(image.height * scale));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  // Each target pixel averages the source pixels it covers.
  for (int y = 0; y < height; ++y) {
    const std::uint32_t y0 = static_cast<std::uint32_t>(y * std::uint64_t{image.height} / height);
    const std::uint32_t y1 = std::max<std::uint32_t>(
        y0 + 1, static_cast<std::uint32_t>((y + 1) * std::uint64_t{image.height} / height));
    for (int x = 0; x < width; ++x, out += 4) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(x * std::uint64_t{image.width} / width);
      const std::uint32_t x1 = std::max<std::uint32_t>(
          x0 + 1, static_cast<std::uint32_t>((x + 1) * std::uint64_t{image.width} / width));
      std::uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (std::uint32_t sy = y0; sy < y1; ++sy) {
        for (std::uint32_t sx = x0; sx < x1; ++sx, ++n) {
          const std::uint8_t* p = &image.rgba[(std::size_t{sy} * image.width + sx) * 4];
          r += std::uint64_t{p[0]} * p[3];
          g += std::uint64_t{p[1]} * p[3];
          b += std::uint64_t{p[2]} * p[3];
          a += p[3];
        }
      }
      out[0] = static_cast<std::uint8_t>(b / (255 * n));
      out[1] = static_cast<std::uint8_t>(g / (255 * n));
      out[2] = static_cast<std::uint8_t>(r / (255 * n));
      out[3] = static_cast<std::uint8_t>(a / n);
    }
  }
  return bitmap;
}

// The virtual key of a portable key name; 0 for none.
WORD virtual_key(const std::string& key) {
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
    return static_cast<WORD>(key[0]);
  if (key.size() >= 2 && key[0] == 'F') {
    const int number = std::atoi(key.c_str() + 1);
    if (number >= 1 && number <= 24 && key == "F" + std::to_string(number))
      return static_cast<WORD>(VK_F1 + number - 1);
  }
  static const std::map<std::string, WORD> kKeys = {
      {"Enter", VK_RETURN},    {"Space", VK_SPACE},       {"Tab", VK_TAB},
      {"Backspace", VK_BACK},  {"Delete", VK_DELETE},     {"Escape", VK_ESCAPE},
      {"Insert", VK_INSERT},   {"Home", VK_HOME},         {"End", VK_END},
      {"PageUp", VK_PRIOR},    {"PageDown", VK_NEXT},     {"Up", VK_UP},
      {"Down", VK_DOWN},       {"Left", VK_LEFT},         {"Right", VK_RIGHT},
      {"Plus", VK_OEM_PLUS},   {"Minus", VK_OEM_MINUS},   {"Equal", VK_OEM_PLUS},
      {"Comma", VK_OEM_COMMA}, {"Period", VK_OEM_PERIOD}, {"Slash", VK_OEM_2},
      {"Backslash", VK_OEM_5}, {"Semicolon", VK_OEM_1},   {"Quote", VK_OEM_7},
      {"Backquote", VK_OEM_3}, {"BracketLeft", VK_OEM_4}, {"BracketRight", VK_OEM_6},
  };
  auto it = kKeys.find(key);
  return it == kKeys.end() ? 0 : it->second;
}

// The shortcut as an accelerator table names it; none for keys it has no code for, and for the
// Windows key, which such tables cannot name.
std::optional<ACCEL> windows_accelerator(const Accelerator& accelerator, UINT command) {
  const WORD key = virtual_key(accelerator.key);
  if (key == 0 || accelerator.super) return std::nullopt;
  BYTE flags = FVIRTKEY;
  if (accelerator.control) flags |= FCONTROL;
  if (accelerator.shift) flags |= FSHIFT;
  if (accelerator.alt) flags |= FALT;
  return ACCEL{flags, key, static_cast<WORD>(command)};
}

class Win32MenuToolkit;

// The toolkits alive, for the window procedure's calls; one per shell.
std::vector<Win32MenuToolkit*>& live_toolkits() {
  static std::vector<Win32MenuToolkit*> toolkits;
  return toolkits;
}

class Win32MenuToolkit final : public MenuToolkit,
                               public std::enable_shared_from_this<Win32MenuToolkit> {
 public:
  explicit Win32MenuToolkit(ShellContext& shell) : shell_(shell) {
    live_toolkits().push_back(this);
  }
  ~Win32MenuToolkit() override {
    std::erase(live_toolkits(), this);
    std::vector<HWND> windows;
    for (const auto& [window, bar] : bars_)
      windows.push_back(window);
    for (HWND window : windows)
      detach_bar(window);
  }
  Win32MenuToolkit(const Win32MenuToolkit&) = delete;
  Win32MenuToolkit& operator=(const Win32MenuToolkit&) = delete;

  Result<void> set_menu_bar(platform::Window& window, const NodePtr& menu,
                            Activate activate) override {
    HWND native = native_handle(window);
    if (!native || !IsWindow(native)) return make_error("this window cannot hold a menu bar");
    auto built = build_top(CreateMenu(), window, native, *menu, std::move(activate));
    if (!built) return built.error();
    HMENU bar = *built;
    // The earlier bar goes only once the new one is in place.
    if (!SetMenu(native, bar)) {
      destroy_tree(bar);
      return make_error("the menu bar could not be set on the window");
    }
    HMENU earlier = nullptr;
    if (auto it = bars_.find(native); it != bars_.end()) {
      earlier = it->second.menu;
      if (it->second.accelerators) DestroyAcceleratorTable(it->second.accelerators);
    }
    bars_.insert_or_assign(native, Bar{bar, menu->serial(), nullptr, true});
    if (earlier) destroy_tree(earlier);
    DrawMenuBar(native);
    std::weak_ptr<Win32MenuToolkit> weak = weak_from_this();
    menu->on_drop(this, [weak](std::uint64_t serial) {
      if (auto self = weak.lock()) self->menu_dropped(serial);
    });
    return {};
  }

  Result<void> popup(platform::Window& window, const NodePtr& menu,
                     std::optional<platform::Position> position, Activate activate) override {
    HWND native = native_handle(window);
    if (!native || !IsWindow(native)) return make_error("this window cannot show a context menu");
    POINT point{};
    if (position) {
      // Logical pixels from the web view's corner; the menu takes physical screen pixels.
      const platform::Position view = window.webview().position();
      const double scale = window.scale_factor();
      point.x = static_cast<LONG>((view.x + position->x) * scale);
      point.y = static_cast<LONG>((view.y + position->y) * scale);
      ClientToScreen(native, &point);
    } else if (!GetCursorPos(&point)) {
      return make_error("the context menu could not be shown: no pointer position");
    }
    auto built = build_top(CreatePopupMenu(), window, native, *menu, std::move(activate));
    if (!built) return built.error();
    HMENU popup = *built;
    // The menu is dismissed when the user clicks elsewhere only if its window is in front.
    SetForegroundWindow(native);
    SetLastError(0);
    // The chosen item comes back rather than as a message, which would arrive once the menu and
    // its records are gone.
    const BOOL chosen = TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                         point.x, point.y, native, nullptr);
    const DWORD error = chosen ? 0 : GetLastError();
    PostMessageW(native, WM_NULL, 0, 0);
    std::optional<Chosen> item;
    if (chosen) item = find_command(static_cast<UINT>(chosen), nullptr);
    destroy_tree(popup);
    if (item) run(*item);
    // Zero is both a dismissed menu and a failure; only a failure sets an error.
    if (!chosen && error != ERROR_SUCCESS) {
      return make_error("the context menu could not be shown (os error " + std::to_string(error) +
                        ")");
    }
    return {};
  }

  void item_changed(const MenuNode& node) override {
    std::vector<HMENU> menus = places_of(item_places_, node.serial());
    for (HMENU menu : menus) {
      auto place = places_.find(menu);
      if (place == places_.end()) continue;
      for (std::size_t i = 0; i < place->second.entries.size(); ++i) {
        if (place->second.entries[i].serial == node.serial()) show(menu, i, node);
      }
    }
    redraw_bars_holding(menus);
  }

  void items_inserted(const MenuNode& holder, std::size_t position, std::size_t count) override {
    const auto& items = holder.items();
    if (position > items.size() || count > items.size() - position) return;
    for (HMENU menu : places_of(shells_, holder.serial())) {
      auto place = places_.find(menu);
      if (place == places_.end() || position > place->second.entries.size()) continue;
      std::shared_ptr<const Context> context = place->second.context;
      for (std::size_t i = position; i < position + count; ++i) {
        if (!insert_entry(menu, i, items[i], context)) break;
      }
      redraw_bars_holding({menu});
    }
  }

  void item_removed(const MenuNode& holder, std::size_t position) override {
    for (HMENU menu : places_of(shells_, holder.serial())) {
      remove_entry(menu, position);
      redraw_bars_holding({menu});
    }
  }

  bool command(HWND window, UINT id) {
    auto found = find_command(id, window);
    if (!found) return false;
    run(*found);
    return true;
  }

  // Runs the bar's item whose shortcut `message` is, in the window the message is for.
  bool translate(MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    HWND window = GetAncestor(message.hwnd, GA_ROOT);
    auto it = bars_.find(window);
    if (it == bars_.end()) return false;
    Bar& bar = it->second;
    if (bar.stale) {
      if (bar.accelerators) DestroyAcceleratorTable(bar.accelerators);
      std::vector<ACCEL> table;
      collect_accelerators(bar.menu, table);
      bar.accelerators =
          table.empty() ? nullptr
                        : CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
      bar.stale = false;
    }
    // The table sends WM_COMMAND with 1 in the high word, which comes back to command().
    return bar.accelerators && TranslateAcceleratorW(window, bar.accelerators, &message) != 0;
  }

  void window_destroyed(HWND window) {
    if (bars_.count(window)) detach_bar(window);
  }

 private:
  struct Bar {
    HMENU menu = nullptr;
    std::uint64_t serial = 0;
    // The bar's shortcuts, made again when it is asked for after a change.
    HACCEL accelerators = nullptr;
    bool stale = true;
  };

  // What a command id stands for, copied out of the records, which running it may change.
  struct Chosen {
    std::weak_ptr<MenuNode> node;
    std::shared_ptr<const Context> context;
  };

  using MenusBySerial = std::multimap<std::uint64_t, HMENU>;

  static std::vector<HMENU> places_of(const MenusBySerial& map, std::uint64_t serial) {
    std::vector<HMENU> menus;
    auto [first, last] = map.equal_range(serial);
    for (auto it = first; it != last; ++it) {
      if (std::find(menus.begin(), menus.end(), it->second) == menus.end())
        menus.push_back(it->second);
    }
    return menus;
  }

  static void forget(MenusBySerial& map, std::uint64_t serial, HMENU menu) {
    auto [first, last] = map.equal_range(serial);
    for (auto it = first; it != last; ++it) {
      if (it->second == menu) {
        map.erase(it);
        return;
      }
    }
  }

  // A bar shows a change of its own entries only once the window redraws it; submenus are
  // drawn when they open.
  void redraw_bars_holding(const std::vector<HMENU>& menus) {
    for (auto& [window, bar] : bars_) {
      bar.stale = true;  // any change may change a shortcut
      if (std::find(menus.begin(), menus.end(), bar.menu) != menus.end()) DrawMenuBar(window);
    }
  }

  std::optional<UINT> allocate_command() {
    for (UINT tries = 0; tries <= kLastCommand - kFirstCommand; ++tries) {
      const UINT id = next_command_;
      next_command_ = next_command_ == kLastCommand ? kFirstCommand : next_command_ + 1;
      if (!commands_.count(id)) return id;
    }
    return std::nullopt;
  }

  // Fills a new bar or context menu with the items of `menu`, for the window's activations; all
  // or nothing.
  Result<HMENU> build_top(HMENU top, platform::Window& window, HWND native, const MenuNode& menu,
                          Activate activate) {
    if (!top) return make_error("the menu could not be made");
    auto context = std::make_shared<const Context>(
        Context{window.label(), native, std::make_shared<const Activate>(std::move(activate))});
    auto filled = fill(top, menu, std::move(context));
    if (!filled) {
      destroy_tree(top);
      return filled.error();
    }
    return top;
  }

  Result<void> fill(HMENU menu, const MenuNode& holder, std::shared_ptr<const Context> context) {
    places_[menu] = Place{holder.serial(), std::move(context), {}};
    shells_.emplace(holder.serial(), menu);
    for (std::size_t i = 0; i < holder.items().size(); ++i) {
      auto inserted = insert_entry(menu, i, holder.items()[i], places_.at(menu).context);
      if (!inserted) return inserted;
    }
    return {};
  }

  Result<void> insert_entry(HMENU menu, std::size_t position, const NodePtr& node,
                            const std::shared_ptr<const Context>& context) {
    Entry entry;
    entry.node = node;
    entry.serial = node->serial();
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    if (node->is_separator()) {
      info.fType = MFT_SEPARATOR;
    } else {
      if (node->kind() == MenuKind::Submenu) {
        entry.submenu = CreatePopupMenu();
        if (!entry.submenu) return make_error("a submenu could not be made");
        auto filled = fill(entry.submenu, *node, context);
        if (!filled) {
          destroy_tree(entry.submenu);
          return filled;
        }
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = entry.submenu;
      } else {
        auto id = allocate_command();
        if (!id) return make_error("too many menu items are shown at once");
        entry.command = *id;
        info.fMask |= MIIM_ID;
        info.wID = *id;
      }
      info.fType = MFT_STRING;
      // The text goes in with the entry: an entry made without one stays a separator.
      describe(entry, *node, true, info);
    }
    if (!InsertMenuItemW(menu, static_cast<UINT>(position), TRUE, &info)) {
      if (entry.submenu) destroy_tree(entry.submenu);
      if (entry.bitmap) DeleteObject(entry.bitmap);
      return make_error("a menu item could not be added");
    }
    Place& place = places_.at(menu);
    item_places_.emplace(node->serial(), menu);
    if (entry.command) commands_.emplace(entry.command, menu);
    place.entries.insert(place.entries.begin() + static_cast<std::ptrdiff_t>(position),
                         std::move(entry));
    return {};
  }

  // Adds to `info` what of `node` the entry does not show yet (everything when `fresh`), and
  // records it as shown; answers the bitmap the entry showed before, if it changed.
  static HBITMAP describe(Entry& entry, const MenuNode& node, bool fresh, MENUITEMINFOW& info) {
    std::wstring text = menu_item_text(node);
    if (fresh || text != entry.shown.text) {
      entry.shown.text = std::move(text);
      info.fMask |= MIIM_STRING;
      info.dwTypeData = entry.shown.text.data();
    }
    const bool checked = node.kind() == MenuKind::Check && node.checked();
    if (fresh || node.enabled() != entry.shown.enabled || checked != entry.shown.checked) {
      entry.shown.enabled = node.enabled();
      entry.shown.checked = checked;
      info.fMask |= MIIM_STATE;
      info.fState =
          (node.enabled() ? MFS_ENABLED : MFS_DISABLED) | (checked ? MFS_CHECKED : MFS_UNCHECKED);
    }
    HBITMAP old_bitmap = nullptr;
    if (node.kind() == MenuKind::Icon && (fresh || node.icon() != entry.shown.icon)) {
      entry.shown.icon = node.icon();
      old_bitmap = entry.bitmap;
      entry.bitmap = entry.shown.icon ? icon_bitmap(*entry.shown.icon) : nullptr;
      info.fMask |= MIIM_BITMAP;
      info.hbmpItem = entry.bitmap;
    }
    return old_bitmap;
  }

  // Makes the entry at `position` of `menu` show `node`, setting only what differs from what it
  // shows.
  void show(HMENU menu, std::size_t position, const MenuNode& node) {
    Entry& entry = places_.at(menu).entries[position];
    if (node.is_separator()) return;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    HBITMAP old_bitmap = describe(entry, node, false, info);
    if (info.fMask) SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
    // The menu no longer shows the earlier bitmap.
    if (old_bitmap) DeleteObject(old_bitmap);
  }

  void remove_entry(HMENU menu, std::size_t position) {
    auto place = places_.find(menu);
    if (place == places_.end() || position >= place->second.entries.size()) return;
    Entry entry = std::move(place->second.entries[position]);
    place->second.entries.erase(place->second.entries.begin() +
                                static_cast<std::ptrdiff_t>(position));
    if (entry.submenu) forget_tree(entry.submenu);
    forget_entry(menu, entry);
    // Deleting the entry destroys its submenu, whose records are gone already.
    DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
    if (entry.bitmap) DeleteObject(entry.bitmap);
    delete_pending_bitmaps();
  }

  void forget_entry(HMENU menu, const Entry& entry) {
    forget(item_places_, entry.serial, menu);
    if (entry.command) commands_.erase(entry.command);
  }

  // Drops the records of `menu` and of its submenus, freeing their bitmaps once the menus are
  // destroyed by the caller.
  void forget_tree(HMENU menu) {
    auto place = places_.find(menu);
    if (place == places_.end()) return;
    Place record = std::move(place->second);
    places_.erase(place);
    forget(shells_, record.holder, menu);
    for (const Entry& entry : record.entries) {
      if (entry.submenu) forget_tree(entry.submenu);
      forget_entry(menu, entry);
      if (entry.bitmap) pending_bitmaps_.push_back(entry.bitmap);
    }
  }

  void destroy_tree(HMENU menu) {
    forget_tree(menu);
    DestroyMenu(menu);
    delete_pending_bitmaps();
  }

  // The bitmaps of menus that are gone now.
  void delete_pending_bitmaps() {
    for (HBITMAP bitmap : pending_bitmaps_)
      DeleteObject(bitmap);
    pending_bitmaps_.clear();
  }

  // The shortcuts of the enabled items under `menu` that bind theirs.
  void collect_accelerators(HMENU menu, std::vector<ACCEL>& table) const {
    auto place = places_.find(menu);
    if (place == places_.end()) return;
    for (const Entry& entry : place->second.entries) {
      if (entry.submenu) collect_accelerators(entry.submenu, table);
      NodePtr node = entry.node.lock();
      if (!entry.command || !node || !node->enabled() || !node->accelerator() ||
          !menu_item_binds_shortcut(*node)) {
        continue;
      }
      if (auto accel = windows_accelerator(*node->accelerator(), entry.command))
        table.push_back(*accel);
    }
  }

  void detach_bar(HWND window) {
    auto it = bars_.find(window);
    if (it == bars_.end()) return;
    HMENU menu = it->second.menu;
    if (it->second.accelerators) DestroyAcceleratorTable(it->second.accelerators);
    bars_.erase(it);
    if (IsWindow(window) && GetMenu(window) == menu) {
      SetMenu(window, nullptr);
      DrawMenuBar(window);
    }
    destroy_tree(menu);
  }

  void menu_dropped(std::uint64_t serial) {
    std::vector<HWND> windows;
    for (const auto& [window, bar] : bars_) {
      if (bar.serial == serial) windows.push_back(window);
    }
    for (HWND window : windows)
      detach_bar(window);
  }

  // The item behind a command id; with `window`, only one in that window's bar.
  std::optional<Chosen> find_command(UINT id, HWND window) const {
    auto it = commands_.find(id);
    if (it == commands_.end()) return std::nullopt;
    auto place = places_.find(it->second);
    if (place == places_.end()) return std::nullopt;
    if (window && place->second.context->window != window) return std::nullopt;
    if (window) {
      // A bar's command: not one of a context menu shown over the same window.
      auto bar = bars_.find(window);
      if (bar == bars_.end() || !tree_holds(bar->second.menu, it->second)) return std::nullopt;
    }
    for (const Entry& entry : place->second.entries) {
      if (entry.command == id) return Chosen{entry.node, place->second.context};
    }
    return std::nullopt;
  }

  bool tree_holds(HMENU top, HMENU menu) const {
    if (top == menu) return true;
    auto place = places_.find(top);
    if (place == places_.end()) return false;
    for (const Entry& entry : place->second.entries) {
      if (entry.submenu && tree_holds(entry.submenu, menu)) return true;
    }
    return false;
  }

  void run(const Chosen& chosen) {
    NodePtr node = chosen.node.lock();
    if (!node) return;
    if (node->kind() == MenuKind::Predefined) {
      run_predefined(node->predefined(), chosen.context->window_label);
      return;
    }
    if (node->kind() == MenuKind::Check) {
      node->set_checked(!node->checked());
      item_changed(*node);
    }
    // The callback may close the menu or the window: it is held here.
    SharedActivate activate = chosen.context->activate;
    if (activate && *activate) (*activate)(*node);
  }

  void run_predefined(PredefinedItem item, const std::string& window_label) {
    platform::Window* window = shell_.window(window_label);
    if (!window) return;
    WindowAccess* access = native_access(*window);
    if (!access) return;
    HWND native = access->native_handle();
    switch (item) {
      case PredefinedItem::Separator:
        break;
      case PredefinedItem::Copy:
      case PredefinedItem::Cut:
      case PredefinedItem::Paste:
      case PredefinedItem::SelectAll:
      case PredefinedItem::Undo:
      case PredefinedItem::Redo:
        access->run_editing_command(item);
        break;
      case PredefinedItem::Minimize:
        ShowWindow(native, SW_MINIMIZE);
        break;
      case PredefinedItem::Maximize:
        window->toggle_maximize();
        break;
      case PredefinedItem::Fullscreen:
        access->set_fullscreen(!window->is_fullscreen());
        break;
      case PredefinedItem::CloseWindow:
        PostMessageW(native, WM_CLOSE, 0, 0);
        break;
      case PredefinedItem::Quit:
        // Each window closes as its close button would close it.
        for (platform::Window* each : shell_.windows()) {
          if (HWND handle = native_handle(*each)) PostMessageW(handle, WM_CLOSE, 0, 0);
        }
        break;
      case PredefinedItem::About: {
        const auto& info = shell_.description().package_info;
        const std::wstring title = system::widen("About " + info.name);
        const std::wstring text = system::widen(info.name + " " + info.version.to_string());
        MessageBoxW(native, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
        break;
      }
    }
  }

  ShellContext& shell_;
  std::map<HWND, Bar> bars_;
  std::map<HMENU, Place> places_;
  MenusBySerial shells_;       // native menus by the serial of the holder whose items they show
  MenusBySerial item_places_;  // native menus by the serials of the items in them
  std::map<UINT, HMENU> commands_;
  UINT next_command_ = kFirstCommand;
  std::vector<HBITMAP> pending_bitmaps_;
};

}  // namespace

std::wstring menu_item_text(const MenuNode& node) {
  std::wstring text;
  for (wchar_t c : system::widen(node.text())) {
    // A tab starts the accelerator's column, and a NUL would end the text.
    if (c == L'\t' || c == L'\0') c = L' ';
    text += c;
    if (c == L'&') text += L'&';
  }
  if (node.accelerator()) text += L"\t" + accelerator_text(*node.accelerator());
  return text;
}

std::shared_ptr<MenuToolkit> make_menu_toolkit(ShellContext& shell) {
  return std::make_shared<Win32MenuToolkit>(shell);
}

bool handle_menu_command(HWND window, WPARAM wparam, LPARAM lparam) {
  // High word 0: a menu, 1: an accelerator; a control's notification names the control.
  if (lparam != 0 || HIWORD(wparam) > 1) return false;
  const UINT id = LOWORD(wparam);
  for (Win32MenuToolkit* toolkit : live_toolkits()) {
    if (toolkit->command(window, id)) return true;
  }
  return false;
}

bool translate_menu_accelerator(MSG& message) {
  for (Win32MenuToolkit* toolkit : live_toolkits()) {
    if (toolkit->translate(message)) return true;
  }
  return false;
}

void menu_window_destroyed(HWND window) {
  // Copied: a toolkit's records change as the bar goes.
  std::vector<Win32MenuToolkit*> toolkits = live_toolkits();
  for (Win32MenuToolkit* toolkit : toolkits)
    toolkit->window_destroyed(window);
}

}  // namespace tavrel::shell::win32
