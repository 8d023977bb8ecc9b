#pragma once
// Menus as the menu family keeps them, independent of any toolkit: a menu (a menu bar or a context
// menu) holds submenus and items; a submenu holds further submenus and items. One item may appear
// in several menus. The toolkit builds its widgets from this model and is told of every change.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "shell/families/image_rgba.h"
#include "shell/families/menu_accelerator.h"

namespace tavrel::shell {

enum class MenuKind { Menu, Submenu, Item, Check, Icon, Predefined };

// How far one menu may grow, so that walking it or building its widgets stays within bounds
// whatever a page sends. Depth counts the levels of items below a menu: a menu of plain items has
// depth 1, one holding a submenu of plain items depth 2. Items count every place an item appears,
// those inside submenus included, since each place becomes a widget of its own. A menu's own items
// are those directly in it: a menu bar lays all of them out at once, and the toolkit's time for
// that grows faster than their number.
inline constexpr std::size_t kMaxMenuDepth = 64;
inline constexpr std::size_t kMaxMenuItems = 4096;
inline constexpr std::size_t kMaxMenuOwnItems = 256;
// An item's text and a menu's id, in bytes of UTF-8: every place shows its text in a label that
// the toolkit lays out, so the largest menu stays quick to build.
inline constexpr std::size_t kMaxMenuTextBytes = 256;

// Why `text` cannot be an item's text (or, with `what` "a menu id", a menu's id); nothing when it
// can.
std::optional<std::string> menu_text_problem(std::string_view text,
                                             std::string_view what = "a menu item's text");

// Items with an action of their own on this platform.
enum class PredefinedItem {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  CloseWindow,
  Quit,
  About,
};

// Kinds as the page names them: "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
Result<MenuKind> parse_menu_kind(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);

// "Separator", "Copy", ..., "About"; the names of predefined items that only other platforms have
// ("Hide", "HideOthers", "ShowAll", "Services", "BringAllToFront") fail as not supported.
Result<PredefinedItem> parse_predefined_item(std::string_view name);
// The label a predefined item shows unless given another; "About" names the application.
std::string predefined_label(PredefinedItem item, std::string_view app_name);
// The shortcut a predefined item shows, if any.
std::optional<Accelerator> predefined_accelerator(PredefinedItem item);

class MenuNode;

// Whether a menu bar binds the item's shortcut to its action, rather than only showing it:
// predefined editing items do not, since the web view handles those keys itself and the page's
// own handlers of them must keep working.
bool menu_item_binds_shortcut(const MenuNode& node);

class MenuNode {
 public:
  // `id` is what menu events carry; empty gives a generated one.
  MenuNode(MenuKind kind, std::string id);
  ~MenuNode();
  MenuNode(const MenuNode&) = delete;
  MenuNode& operator=(const MenuNode&) = delete;

  MenuKind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  // Unique among all nodes the process ever makes.
  std::uint64_t serial() const { return serial_; }
  bool holds_items() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }
  bool is_separator() const {
    return kind_ == MenuKind::Predefined && predefined_ == PredefinedItem::Separator;
  }

  const std::string& text() const { return text_; }
  void set_text(std::string text) { text_ = std::move(text); }
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  bool checked() const { return checked_; }
  void set_checked(bool checked) { checked_ = checked; }
  const std::optional<Accelerator>& accelerator() const { return accelerator_; }
  void set_accelerator(std::optional<Accelerator> accelerator) {
    accelerator_ = std::move(accelerator);
  }
  const std::shared_ptr<const RgbaImage>& icon() const { return icon_; }
  void set_icon(std::shared_ptr<const RgbaImage> icon) { icon_ = std::move(icon); }
  PredefinedItem predefined() const { return predefined_; }
  void set_predefined(PredefinedItem item) { predefined_ = item; }

  const std::vector<std::shared_ptr<MenuNode>>& items() const { return items_; }
  // Inserts `items` before `position` (0 to the number of items), all or none. Fails when this
  // node holds no items, for a menu among `items` (a menu is never inside another; a submenu
  // is), for a submenu that is or contains this node, when this node would hold more than
  // kMaxMenuOwnItems, and when this node or a menu holding it would go beyond kMaxMenuDepth or
  // kMaxMenuItems.
  Result<void> insert(std::size_t position, const std::vector<std::shared_ptr<MenuNode>>& items);
  Result<void> append(const std::vector<std::shared_ptr<MenuNode>>& items) {
    return insert(items_.size(), items);
  }
  // Removes the first occurrence of `item`; answers the position it had.
  Result<std::size_t> remove(const MenuNode& item);
  Result<std::shared_ptr<MenuNode>> remove_at(std::size_t position);
  // The first of this node's own items with this id, or null.
  std::shared_ptr<MenuNode> find(std::string_view id) const;
  // Whether `other` is this node or is reachable through its items.
  bool reaches(const MenuNode& other) const;
  // Levels of items below this node (0 when it holds none) and the number of places items take
  // below it, counted through its submenus.
  std::size_t depth() const { return depth_; }
  std::size_t total_items() const { return total_items_; }

  // `hook` runs with this node's serial when the node is destroyed; one hook per owner.
  void on_drop(const void* owner, std::function<void(std::uint64_t)> hook);

  // The resource id under which the node was last handed to its page, if any.
  std::optional<std::uint32_t> rid;

 private:
  MenuKind kind_;
  std::uint64_t serial_;
  std::string id_;
  std::string text_;
  bool enabled_ = true;
  bool checked_ = false;
  std::optional<Accelerator> accelerator_;
  std::shared_ptr<const RgbaImage> icon_;
  PredefinedItem predefined_ = PredefinedItem::Separator;
  // Recomputes depth and item count of this node and of every node holding it, and names the
  // first of them beyond a limit.
  Result<void> recount_upwards();
  std::unordered_set<const MenuNode*> self_and_holders() const;
  void recount();
  void forget_parent(const MenuNode* parent);

  std::vector<std::shared_ptr<MenuNode>> items_;
  // The nodes holding this one, once for each place; they outlive the entries, as each holds this
  // node until it erases its entry.
  std::vector<MenuNode*> parents_;
  std::size_t depth_ = 0;
  std::size_t total_items_ = 0;
  std::map<const void*, std::function<void(std::uint64_t)>> drop_hooks_;
};

// A menu bar with the usual entries of this platform: File (Close Window, Quit), Edit (Undo, Redo,
// Cut, Copy, Paste, Select All), View (Toggle Full Screen), Window (Minimize, Maximize, Close
// Window) and Help (About).
std::shared_ptr<MenuNode> make_default_menu(std::string_view app_name);

}  // namespace tavrel::shell
