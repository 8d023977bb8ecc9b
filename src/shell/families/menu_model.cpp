/*
 * Builds and edits the graph of menu nodes, in which one item may sit in several holders. A holder
 * owns its items through `items_`, and an item points back through `parents_`, with one entry for
 * each place. Inserting and removing change both sides together and then recount upwards, so the
 * stored depth and item count of every node above stay right. An insertion that passes a limit is
 * taken out again before the error is returned. Names, labels and shortcuts of predefined items
 * come from one table, which the default menu also draws on.
 */
#include "shell/families/menu_model.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <utility>

namespace tavrel::shell {

namespace {

// Taken with `fetch_add` in the constructor, so no two nodes share a serial, even if nodes were
// made on several threads.
std::atomic<std::uint64_t> next_serial{1};

constexpr std::pair<MenuKind, std::string_view> kKindNames[] = {
    {MenuKind::Menu, "Menu"},     {MenuKind::Submenu, "Submenu"},
    {MenuKind::Item, "MenuItem"}, {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},     {MenuKind::Predefined, "Predefined"},
};

// One row of the table below. `label` is the plain text of the item; for About, `predefined_label`
// builds the text from the application's name instead.
struct PredefinedInfo {
  PredefinedItem item;
  std::string_view name;
  std::string_view label;
  const char* shortcut;  // in the accelerator syntax, or null
};

// Separator must stay the first row, since `info` falls back to it.
constexpr PredefinedInfo kPredefined[] = {
    {PredefinedItem::Separator, "Separator", "", nullptr},
    {PredefinedItem::Copy, "Copy", "Copy", "Ctrl+C"},
    {PredefinedItem::Cut, "Cut", "Cut", "Ctrl+X"},
    {PredefinedItem::Paste, "Paste", "Paste", "Ctrl+V"},
    {PredefinedItem::SelectAll, "SelectAll", "Select All", "Ctrl+A"},
    {PredefinedItem::Undo, "Undo", "Undo", "Ctrl+Z"},
    {PredefinedItem::Redo, "Redo", "Redo", "Ctrl+Shift+Z"},
    {PredefinedItem::Minimize, "Minimize", "Minimize", nullptr},
    {PredefinedItem::Maximize, "Maximize", "Maximize", nullptr},
    {PredefinedItem::Fullscreen, "Fullscreen", "Toggle Full Screen", "F11"},
    {PredefinedItem::CloseWindow, "CloseWindow", "Close Window", "Ctrl+W"},
    {PredefinedItem::Quit, "Quit", "Quit", "Ctrl+Q"},
    {PredefinedItem::About, "About", "About", nullptr},
};

constexpr std::string_view kOtherPlatformsOnly[] = {"Hide", "HideOthers", "ShowAll", "Services",
                                                    "BringAllToFront"};

// The fallback is reached only for a value that has no row, so a new enumerator without one would
// silently act as a separator.
const PredefinedInfo& info(PredefinedItem item) {
  for (const PredefinedInfo& each : kPredefined) {
    if (each.item == item) return each;
  }
  return kPredefined[0];
}

std::shared_ptr<MenuNode> predefined(PredefinedItem item, std::string_view app_name) {
  auto node = std::make_shared<MenuNode>(MenuKind::Predefined, "");
  node->set_predefined(item);
  node->set_text(predefined_label(item, app_name));
  node->set_accelerator(predefined_accelerator(item));
  return node;
}

std::shared_ptr<MenuNode> submenu(std::string text, std::vector<std::shared_ptr<MenuNode>> items) {
  auto node = std::make_shared<MenuNode>(MenuKind::Submenu, "");
  node->set_text(std::move(text));
  (void)node->append(items);  // submenus of fresh items: cannot fail
  return node;
}

}  // namespace

// The limit itself is allowed: 256 bytes pass, 257 give a message. Bytes are counted, not
// characters, so a letter that takes two bytes in UTF-8 counts twice.
std::optional<std::string> menu_text_problem(std::string_view text, std::string_view what) {
  if (text.size() <= kMaxMenuTextBytes) return std::nullopt;
  return std::string(what) + " holds " + std::to_string(text.size()) + " bytes, more than the " +
         std::to_string(kMaxMenuTextBytes) + " it may hold";
}

// Decides by kind alone and does not look at the accelerator: an ordinary item answers true even
// when it has none, so a caller must still check for one.
bool menu_item_binds_shortcut(const MenuNode& node) {
  if (node.kind() != MenuKind::Predefined) return true;
  switch (node.predefined()) {
    case PredefinedItem::Fullscreen:
    case PredefinedItem::CloseWindow:
    case PredefinedItem::Quit:
      return true;
    default:
      return false;
  }
}

Result<MenuKind> parse_menu_kind(std::string_view name) {
  for (const auto& [kind, kind_name] : kKindNames) {
    if (kind_name == name) return kind;
  }
  return make_error("unknown menu kind `" + std::string(name) +
                    "`: expected Menu, Submenu, MenuItem, Check, Icon or Predefined");
}

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [each, name] : kKindNames) {
    if (each == kind) return name;
  }
  return "?";
}

// Names match exactly, case included: "Copy" is found, "copy" is unknown.
Result<PredefinedItem> parse_predefined_item(std::string_view name) {
  for (const PredefinedInfo& each : kPredefined) {
    if (each.name == name) return each.item;
  }
  if (std::find(std::begin(kOtherPlatformsOnly), std::end(kOtherPlatformsOnly), name) !=
      std::end(kOtherPlatformsOnly)) {
    return make_error("predefined menu item `" + std::string(name) +
                      "` is not supported on this platform");
  }
  return make_error("unknown predefined menu item `" + std::string(name) + "`");
}

std::string predefined_label(PredefinedItem item, std::string_view app_name) {
  if (item == PredefinedItem::About) return "About " + std::string(app_name);
  return std::string(info(item).label);
}

// Parses the table's text anew on each call. A text the parser rejects gives no shortcut rather
// than an error.
std::optional<Accelerator> predefined_accelerator(PredefinedItem item) {
  const char* shortcut = info(item).shortcut;
  if (!shortcut) return std::nullopt;
  auto parsed = parse_accelerator(shortcut);
  return parsed ? std::optional<Accelerator>(*parsed) : std::nullopt;
}

// `serial_` is declared before `id_` and so is set first; a generated id can therefore use it, as
// in "tavrel-menu-7" for serial 7.
MenuNode::MenuNode(MenuKind kind, std::string id)
    : kind_(kind), serial_(next_serial.fetch_add(1)), id_(std::move(id)) {
  if (id_.empty()) id_ = "tavrel-menu-" + std::to_string(serial_);
}

// Items may live on in other menus, so each must drop its pointer to this node, once for each
// place it had here. This node has no holders left by now, since a holder would still own it. The
// items themselves are released only after the hooks have run.
MenuNode::~MenuNode() {
  for (const auto& item : items_)
    item->forget_parent(this);
  // Moved to a local first, so that a hook which registers or replaces one on this node cannot
  // change the map being walked.
  auto hooks = std::move(drop_hooks_);
  for (auto& [owner, hook] : hooks)
    hook(serial_);
}

std::unordered_set<const MenuNode*> MenuNode::self_and_holders() const {
  // Upwards, each holder once, where a walk down from them would pass each place of a shared
  // submenu again.
  std::vector<const MenuNode*> pending{this};
  std::unordered_set<const MenuNode*> seen{this};
  while (!pending.empty()) {
    const MenuNode* node = pending.back();
    pending.pop_back();
    for (const MenuNode* parent : node->parents_) {
      if (seen.insert(parent).second) pending.push_back(parent);
    }
  }
  return seen;
}

// Asks the question from the other end: this node reaches `other` exactly when it is `other` or
// one of its holders, direct or indirect.
bool MenuNode::reaches(const MenuNode& other) const {
  return other.self_and_holders().contains(this);
}

// Erases a single entry, since each stands for one place: an item put twice into the same holder
// keeps the second entry when the first place goes.
void MenuNode::forget_parent(const MenuNode* parent) {
  auto it = std::find(parents_.begin(), parents_.end(), parent);
  if (it != parents_.end()) parents_.erase(it);
}

// Reads only the direct items, whose own counts must already be right. A submenu of three plain
// items has depth 1 and total 3; a menu holding it and one plain item gets depth 2 and total (1 +
// 3) + 1 = 5.
void MenuNode::recount() {
  std::size_t depth = 0;
  std::size_t total = 0;
  for (const auto& item : items_) {
    depth = std::max(depth, item->depth_ + 1);
    // Saturated just past the limit: the sum of many large submenus must not wrap around.
    total = std::min(total + 1 + item->total_items_, kMaxMenuItems + 1);
  }
  depth_ = depth;
  total_items_ = total;
}

Result<void> MenuNode::recount_upwards() {
  // The holders in an order where each comes after every node it holds (a reversed post-order
  // of the walk upwards), so that one recount of each suffices. Kept off the call stack.
  std::vector<MenuNode*> order;
  std::vector<std::pair<MenuNode*, std::size_t>> stack{{this, 0}};
  std::unordered_set<const MenuNode*> seen{this};
  while (!stack.empty()) {
    // These are references into the stack, which `emplace_back` may reallocate; `next` is
    // therefore advanced before the push, and neither is used after it.
    auto& [node, next] = stack.back();
    if (next < node->parents_.size()) {
      MenuNode* parent = node->parents_[next++];
      if (seen.insert(parent).second) stack.emplace_back(parent, 0);
      continue;
    }
    order.push_back(node);
    stack.pop_back();
  }
  // Example: this node sits in A and in B, and A sits in B too. The walk finishes B, A, this node;
  // reversed, A is recounted before B, which needs A's new count.
  std::reverse(order.begin(), order.end());
  for (MenuNode* node : order)
    node->recount();
  // Checked only after every node is recounted, so that even a failure leaves all counts matching
  // the items as they stand.
  for (const MenuNode* node : order) {
    if (node->depth_ > kMaxMenuDepth) {
      return make_error("menu `" + node->id_ + "` would nest submenus more than " +
                        std::to_string(kMaxMenuDepth) + " levels deep, the most a menu may have");
    }
    if (node->total_items_ > kMaxMenuItems) {
      return make_error("menu `" + node->id_ + "` would hold more than " +
                        std::to_string(kMaxMenuItems) +
                        " items counting those of its submenus, the most a menu may hold");
    }
  }
  return {};
}

// Every check up to the holders' loop runs before anything changes. The depth and total limits can
// be judged only with the items in place, so they are tested afterwards and undone on failure.
Result<void> MenuNode::insert(std::size_t position,
                              const std::vector<std::shared_ptr<MenuNode>>& items) {
  if (!holds_items()) {
    return make_error("a " + std::string(menu_kind_name(kind_)) + " holds no items");
  }
  if (position > items_.size()) {
    return make_error("position " + std::to_string(position) + " is out of range for a " +
                      std::string(menu_kind_name(kind_)) + " of " + std::to_string(items_.size()) +
                      " items");
  }
  // The subtraction cannot wrap, because only this method adds to `items_` and it keeps the size
  // within the limit. With 250 items present, 6 more pass and 7 fail.
  if (items.size() > kMaxMenuOwnItems - items_.size()) {
    return make_error("menu `" + id_ + "` would hold more than " +
                      std::to_string(kMaxMenuOwnItems) +
                      " items of its own, the most one menu may hold; its submenus may hold more");
  }
  // Gathered once for all the items, and includes this node, so putting a node into itself is
  // caught as well. A cycle would make nodes own each other and never be freed, and would leave no
  // valid order for the recount.
  const std::unordered_set<const MenuNode*> holders = self_and_holders();
  for (const auto& item : items) {
    if (item->kind() == MenuKind::Menu) {
      return make_error("a Menu cannot be put into another menu; use a Submenu");
    }
    if (holders.contains(item.get())) {
      return make_error("submenu `" + item->id() +
                        "` cannot be put into itself or into one of its own submenus");
    }
  }
  const auto first = items_.begin() + static_cast<std::ptrdiff_t>(position);
  items_.insert(first, items.begin(), items.end());
  // An item listed twice gets two entries, matching its two places.
  for (const auto& item : items)
    item->parents_.push_back(this);
  if (auto within = recount_upwards(); !within) {
    // Computed afresh from the position, since the insertion may have reallocated the vector and
    // left `first` dangling.
    const auto undo = items_.begin() + static_cast<std::ptrdiff_t>(position);
    items_.erase(undo, undo + static_cast<std::ptrdiff_t>(items.size()));
    for (const auto& item : items)
      item->forget_parent(this);
    (void)recount_upwards();  // back to the counts before, which were within the limits
    return within;
  }
  return {};
}

// Finds the item by address, not by id, so another node with the same id is left alone.
Result<std::size_t> MenuNode::remove(const MenuNode& item) {
  if (!holds_items()) {
    return make_error("a " + std::string(menu_kind_name(kind_)) + " holds no items");
  }
  auto it = std::find_if(items_.begin(), items_.end(), [&](const std::shared_ptr<MenuNode>& each) {
    return each.get() == &item;
  });
  if (it == items_.end()) {
    return make_error("`" + item.id() + "` is not an item of `" + id_ + "`");
  }
  const auto position = static_cast<std::size_t>(it - items_.begin());
  // Keeps the node alive past the erase, as this holder may be its last owner and `forget_parent`
  // still has to run on it. In that case the node is destroyed on return, and `item` must not be
  // used afterwards.
  std::shared_ptr<MenuNode> removed = std::move(*it);
  items_.erase(it);
  removed->forget_parent(this);
  (void)recount_upwards();  // counts only shrink
  return position;
}

// Unlike `insert`, refuses a position equal to the number of items, as no item stands there.
// Working by position, it can also take out a later occurrence of a repeated item.
Result<std::shared_ptr<MenuNode>> MenuNode::remove_at(std::size_t position) {
  if (!holds_items()) {
    return make_error("a " + std::string(menu_kind_name(kind_)) + " holds no items");
  }
  if (position >= items_.size()) {
    return make_error("position " + std::to_string(position) + " is out of range for a " +
                      std::string(menu_kind_name(kind_)) + " of " + std::to_string(items_.size()) +
                      " items");
  }
  std::shared_ptr<MenuNode> removed = items_[position];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  removed->forget_parent(this);
  (void)recount_upwards();  // counts only shrink
  return removed;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) const {
  for (const auto& item : items_) {
    if (item->id() == id) return item;
  }
  return nullptr;
}

// A second call with the same owner replaces that owner's earlier hook.
void MenuNode::on_drop(const void* owner, std::function<void(std::uint64_t)> hook) {
  drop_hooks_.insert_or_assign(owner, std::move(hook));
}

// Each entry is a fresh node, so Close Window under File and under Window are two separate items,
// and changing one leaves the other as it was. The result has depth 2 and 22 items: five submenus
// holding 3, 8, 1, 4 and 1. That is far below the limits, so the append's result can be ignored.
std::shared_ptr<MenuNode> make_default_menu(std::string_view app_name) {
  using P = PredefinedItem;
  auto separator = [&] { return predefined(P::Separator, app_name); };
  auto item = [&](P p) { return predefined(p, app_name); };
  auto menu = std::make_shared<MenuNode>(MenuKind::Menu, "");
  (void)menu->append({
      submenu("File", {item(P::CloseWindow), separator(), item(P::Quit)}),
      submenu("Edit", {item(P::Undo), item(P::Redo), separator(), item(P::Cut), item(P::Copy),
                       item(P::Paste), separator(), item(P::SelectAll)}),
      submenu("View", {item(P::Fullscreen)}),
      submenu("Window", {item(P::Minimize), item(P::Maximize), separator(), item(P::CloseWindow)}),
      submenu("Help", {item(P::About)}),
  });
  return menu;
}

}  // namespace tavrel::shell
