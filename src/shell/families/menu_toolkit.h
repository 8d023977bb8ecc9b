#pragma once
// What the menu family asks of the platform's menus. The toolkit builds native menus from the
// model (shell/families/menu_model.h) and keeps them in step with it. Main thread only.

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

  // The text, enabled or checked state of `node` changed.
  virtual void item_changed(const MenuNode& node) = 0;
  // Items were added or removed somewhere, or an accelerator or icon changed: the menu bars are
  // rebuilt (soon, on the main loop).
  virtual void structure_changed() = 0;
};

// The event a page receives when the user activates one of its menu items; the payload is the
// item's id.
inline constexpr std::string_view kMenuEvent = "tavrel://menu-event";

}  // namespace tavrel::shell
