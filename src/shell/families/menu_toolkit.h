#pragma once
// What the menu family asks of the platform's menus. The toolkit builds native menus from the
// model (shell/families/menu_model.h) and keeps them in step with it. Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "shell/families/menu_model.h"
#include "shell/platform/window.h"

namespace tavrel::shell {

class MenuToolkit {
 public:
  // Called when the user activates an item (never a submenu, never a predefined item, which acts
  // by itself). A check item's state has already been flipped in the model.
  using Activate = std::function<void(const MenuNode& item)>;

  virtual ~MenuToolkit() = default;

  // Shows `menu` (kind Menu) as the window's menu bar above its web view, in place of any
  // earlier one. The bar stays while the menu exists: when the menu node is destroyed (its page
  // closed it or went away), the bar goes with it.
  virtual Result<void> set_menu_bar(platform::Window& window, const std::shared_ptr<MenuNode>& menu,
                                    Activate activate) = 0;
  // Shows the items of `menu` (a Menu or a Submenu) as a context menu over the window's web view,
  // at `position` (logical pixels from the web view's top left corner) or at the pointer.
  virtual Result<void> popup(platform::Window& window, const std::shared_ptr<MenuNode>& menu,
                             std::optional<platform::Position> position, Activate activate) = 0;

  // Each change reaches only the widgets that show what changed, so that changing one item of a
  // large menu costs what the item costs, not what the menu does.
  // The text, enabled or checked state, accelerator or icon of `node` changed: its widgets follow.
  virtual void item_changed(const MenuNode& node) = 0;
  // `count` items went into `holder` (a Menu or Submenu) before `position`: every menu showing
  // the holder's items gets widgets for them there.
  virtual void items_inserted(const MenuNode& holder, std::size_t position, std::size_t count) = 0;
  // The item at `position` of `holder` went: its widget goes from every menu showing the holder.
  virtual void item_removed(const MenuNode& holder, std::size_t position) = 0;
};

// The event a page receives when the user activates one of its menu items; the payload is the
// item's id.
inline constexpr std::string_view kMenuEvent = "tavrel://menu-event";

}  // namespace tavrel::shell
