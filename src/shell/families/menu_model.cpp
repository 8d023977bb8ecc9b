#include "shell/families/menu_model.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace tavrel::shell {

namespace {

std::atomic<std::uint64_t> next_serial{1};

constexpr std::pair<MenuKind, std::string_view> kKindNames[] = {
    {MenuKind::Menu, "Menu"},     {MenuKind::Submenu, "Submenu"},
    {MenuKind::Item, "MenuItem"}, {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},     {MenuKind::Predefined, "Predefined"},
};

struct PredefinedInfo {
  PredefinedItem item;
  std::string_view name;
  std::string_view label;
  const char* shortcut;  // in the accelerator syntax, or null
};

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

std::optional<Accelerator> predefined_accelerator(PredefinedItem item) {
  const char* shortcut = info(item).shortcut;
  if (!shortcut) return std::nullopt;
  auto parsed = parse_accelerator(shortcut);
  return parsed ? std::optional<Accelerator>(*parsed) : std::nullopt;
}

MenuNode::MenuNode(MenuKind kind, std::string id)
    : kind_(kind), serial_(next_serial.fetch_add(1)), id_(std::move(id)) {
  if (id_.empty()) id_ = "tavrel-menu-" + std::to_string(serial_);
}

MenuNode::~MenuNode() {
  auto hooks = std::move(drop_hooks_);
  for (auto& [owner, hook] : hooks)
    hook(serial_);
}

bool MenuNode::reaches(const MenuNode& other) const {
  if (this == &other) return true;
  return std::any_of(items_.begin(), items_.end(),
                     [&](const std::shared_ptr<MenuNode>& item) { return item->reaches(other); });
}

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
  for (const auto& item : items) {
    if (item->kind() == MenuKind::Menu) {
      return make_error("a Menu cannot be put into another menu; use a Submenu");
    }
    if (item->reaches(*this)) {
      return make_error("submenu `" + item->id() +
                        "` cannot be put into itself or into one of its own submenus");
    }
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
  return {};
}

Result<void> MenuNode::remove(const MenuNode& item) {
  if (!holds_items()) {
    return make_error("a " + std::string(menu_kind_name(kind_)) + " holds no items");
  }
  auto it = std::find_if(items_.begin(), items_.end(), [&](const std::shared_ptr<MenuNode>& each) {
    return each.get() == &item;
  });
  if (it == items_.end()) {
    return make_error("`" + item.id() + "` is not an item of `" + id_ + "`");
  }
  items_.erase(it);
  return {};
}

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
  return removed;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) const {
  for (const auto& item : items_) {
    if (item->id() == id) return item;
  }
  return nullptr;
}

void MenuNode::on_drop(const void* owner, std::function<void(std::uint64_t)> hook) {
  drop_hooks_.insert_or_assign(owner, std::move(hook));
}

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
