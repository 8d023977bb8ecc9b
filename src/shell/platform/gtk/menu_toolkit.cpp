#include "shell/platform/gtk/menu_toolkit.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "description/app_description.h"
#include "shell/platform/gtk/gdk_key_names.h"
#include "shell/platform/gtk/gobject_ptr.h"
#include "shell/platform/gtk/gtk_window_access.h"
#include "shell/platform/gtk/image_pixbuf.h"
#include "shell/platform/gtk/main_loop.h"
#include "shell/shell_context.h"

namespace tavrel::shell::gtk {

namespace {

using NodePtr = std::shared_ptr<MenuNode>;
using SharedActivate = std::shared_ptr<const MenuToolkit::Activate>;

constexpr const char* kBindingKey = "tavrel-menu-binding";
constexpr const char* kShellKey = "tavrel-menu-shell";
constexpr int kIconSize = 16;

class GtkMenuToolkit;

using WidgetsBySerial = std::multimap<std::uint64_t, GtkWidget*>;

// The widgets of one node, copied: updating them may destroy or add widgets.
std::vector<GtkWidget*> widgets_under(const WidgetsBySerial& map, std::uint64_t serial) {
  std::vector<GtkWidget*> widgets;
  auto [first, last] = map.equal_range(serial);
  for (auto it = first; it != last; ++it)
    widgets.push_back(it->second);
  return widgets;
}

struct GdkEventDeleter {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventDeleter>;

// A page's request is no input event, but GTK takes the device and time of a menu's grab, and the
// pointer position, from the event that opened it: a button press where the pointer is now.
GdkEventPtr pointer_trigger(GdkWindow* surface) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return nullptr;
  GdkEventPtr event(gdk_event_new(GDK_BUTTON_PRESS));
  event->button.window = GDK_WINDOW(g_object_ref(surface));  // released with the event
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = 3;
  gdk_window_get_device_position_double(surface, pointer, &event->button.x, &event->button.y,
                                        nullptr);
  gdk_event_set_device(event.get(), pointer);
  return event;
}

struct BuildContext {
  std::string window_label;
  // The bar's group, which outlives the bar's widgets; null for context menus, where shortcuts
  // are only shown.
  GtkAccelGroup* accel_group = nullptr;
  SharedActivate activate;
};

// What one item widget stands for, and what it shows now, so that a change of the item touches
// only what differs; owned by the widget.
struct Binding {
  std::weak_ptr<GtkMenuToolkit> toolkit;
  std::weak_ptr<MenuNode> node;
  std::uint64_t serial = 0;
  SharedActivate activate;
  std::string window_label;
  GtkAccelGroup* accel_group = nullptr;
  GtkWidget* label = nullptr;  // the item's label, a child of the widget
  GtkWidget* image = nullptr;  // an Icon item's image, a child of the widget
  std::optional<Accelerator> accelerator;
  std::shared_ptr<const RgbaImage> icon;
};

// What one menu shell (a bar, a submenu's menu, a context menu) shows the items of; owned by the
// shell. New items of the node are built into the shell with its context.
struct ShellBinding {
  std::weak_ptr<GtkMenuToolkit> toolkit;
  std::uint64_t serial = 0;
  BuildContext context;
};

// The accelerator as GTK names it; false when GTK knows no such key.
bool gtk_accelerator(const Accelerator& accelerator, guint& key, GdkModifierType& modifiers) {
  key = gdk_keyval_from_name(gdk_key_name(accelerator.key).c_str());
  if (key == GDK_KEY_VoidSymbol || key == 0) return false;
  int mask = 0;
  if (accelerator.control) mask |= GDK_CONTROL_MASK;
  if (accelerator.shift) mask |= GDK_SHIFT_MASK;
  if (accelerator.alt) mask |= GDK_MOD1_MASK;
  if (accelerator.super) mask |= GDK_SUPER_MASK;
  modifiers = static_cast<GdkModifierType>(mask);
  return true;
}

GObjectPtr<GdkPixbuf> icon_pixbuf(const RgbaImage& image) {
  GObjectPtr<GdkPixbuf> full = pixbuf_from_rgba(image);
  if (!full || (image.width <= kIconSize && image.height <= kIconSize)) return full;
  const double scale = static_cast<double>(kIconSize) / std::max(image.width, image.height);
  const int width = std::max(1, static_cast<int>(image.width * scale));
  const int height = std::max(1, static_cast<int>(image.height * scale));
  return GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(full.get(), width, height, GDK_INTERP_BILINEAR));
}

class GtkMenuToolkit final : public MenuToolkit,
                             public std::enable_shared_from_this<GtkMenuToolkit> {
 public:
  explicit GtkMenuToolkit(ShellContext& shell) : shell_(shell) {}

  Result<void> set_menu_bar(platform::Window& window, const NodePtr& menu,
                            Activate activate) override {
    GtkWindow* native = native_window(window);
    GtkBox* box = content_box(window);
    if (!native || !box) return make_error("this window cannot hold a menu bar");
    detach_bar(window.label());
    std::weak_ptr<GtkMenuToolkit> weak = weak_from_this();
    menu->on_drop(this, [weak](std::uint64_t serial) {
      if (auto self = weak.lock()) self->menu_dropped(serial);
    });
    Bar bar;
    bar.window = native;
    bar.box = box;
    bar.menu = menu;
    bar.serial = menu->serial();
    bar.activate = std::make_shared<const Activate>(std::move(activate));
    attach_bar(window.label(), std::move(bar));
    return {};
  }

  Result<void> popup(platform::Window& window, const NodePtr& menu,
                     std::optional<platform::Position> position, Activate activate) override {
    WebKitWebView* view = native_web_view(window);
    if (!view) return make_error("this window cannot show a context menu");
    GtkWidget* widget = GTK_WIDGET(view);
    GtkWidget* popup = gtk_menu_new();
    BuildContext context{window.label(), nullptr,
                         std::make_shared<const Activate>(std::move(activate))};
    fill(popup, *menu, context);
    gtk_menu_attach_to_widget(GTK_MENU(popup), widget, nullptr);
    // An item is activated after its menu is deactivated, so the menu goes on the next idle.
    g_signal_connect(popup, "deactivate", G_CALLBACK(on_popup_deactivate), nullptr);
    gtk_widget_show_all(popup);
    GdkWindow* surface = gtk_widget_get_window(widget);
    GdkEventPtr trigger = pointer_trigger(surface);
    if (position) {
      GtkAllocation allocation;
      gtk_widget_get_allocation(widget, &allocation);
      GdkRectangle rect{static_cast<int>(position->x), static_cast<int>(position->y), 1, 1};
      if (!gtk_widget_get_has_window(widget)) {
        rect.x += allocation.x;
        rect.y += allocation.y;
      }
      gtk_menu_popup_at_rect(GTK_MENU(popup), surface, &rect, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, trigger.get());
    } else {
      gtk_menu_popup_at_pointer(GTK_MENU(popup), trigger.get());
    }
    // GTK gives up without a word when it cannot grab the pointer and keyboard.
    if (!gtk_widget_get_mapped(popup)) {
      gtk_widget_destroy(popup);
      return make_error("the context menu could not be shown");
    }
    return {};
  }

  void item_changed(const MenuNode& node) override {
    for (GtkWidget* widget : widgets_under(widgets_, node.serial())) {
      auto* binding = static_cast<Binding*>(g_object_get_data(G_OBJECT(widget), kBindingKey));
      if (binding) show(widget, *binding, node);
    }
  }

  void items_inserted(const MenuNode& holder, std::size_t position, std::size_t count) override {
    const auto& items = holder.items();
    if (position > items.size() || count > items.size() - position) return;
    for (GtkWidget* shell : widgets_under(shells_, holder.serial())) {
      auto* binding = static_cast<ShellBinding*>(g_object_get_data(G_OBJECT(shell), kShellKey));
      if (!binding) continue;
      for (std::size_t i = position; i < position + count; ++i) {
        GtkWidget* widget = build(items[i], binding->context);
        gtk_menu_shell_insert(GTK_MENU_SHELL(shell), widget, static_cast<gint>(i));
        gtk_widget_show_all(widget);
      }
    }
  }

  void item_removed(const MenuNode& holder, std::size_t position) override {
    for (GtkWidget* shell : widgets_under(shells_, holder.serial())) {
      GListPtr children(gtk_container_get_children(GTK_CONTAINER(shell)));
      if (auto* child = static_cast<GtkWidget*>(g_list_nth_data(children.get(), position))) {
        gtk_widget_destroy(child);
      }
    }
  }

 private:
  struct Bar {
    GtkWindow* window = nullptr;
    GtkBox* box = nullptr;
    // What holds the GtkMenuBar, owned by the box: a bar wider than the window is cut off at the
    // window's edge rather than widening the window past what the display can show.
    GtkWidget* widget = nullptr;
    GObjectPtr<GtkAccelGroup> accel_group;
    std::weak_ptr<MenuNode> menu;
    std::uint64_t serial = 0;
    SharedActivate activate;
  };

  // Told when a bar's widget is destroyed (with its window, say).
  struct BarWatch {
    std::weak_ptr<GtkMenuToolkit> toolkit;
    std::string window_label;
  };

  void attach_bar(const std::string& label, Bar bar) {
    NodePtr menu = bar.menu.lock();
    if (!menu) return;
    bar.accel_group = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
    gtk_window_add_accel_group(bar.window, bar.accel_group.get());
    bar.widget = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(bar.widget), GTK_POLICY_EXTERNAL,
                                   GTK_POLICY_NEVER);
    GtkWidget* menu_bar = gtk_menu_bar_new();
    gtk_container_add(GTK_CONTAINER(bar.widget), menu_bar);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(bar.widget))),
                                 GTK_SHADOW_NONE);
    fill(menu_bar, *menu, BuildContext{label, bar.accel_group.get(), bar.activate});
    gtk_box_pack_start(bar.box, bar.widget, FALSE, FALSE, 0);
    gtk_box_reorder_child(bar.box, bar.widget, 0);
    gtk_widget_show_all(bar.widget);
    g_signal_connect_data(
        bar.widget, "destroy", G_CALLBACK(on_bar_destroyed), new BarWatch{weak_from_this(), label},
        [](gpointer data, GClosure*) { delete static_cast<BarWatch*>(data); }, GConnectFlags(0));
    bars_.insert_or_assign(label, std::move(bar));
  }

  // Takes the window's bar away; its entry goes first, so its destroy handler finds nothing.
  std::optional<Bar> detach_bar(const std::string& label) {
    auto it = bars_.find(label);
    if (it == bars_.end()) return std::nullopt;
    Bar bar = std::move(it->second);
    bars_.erase(it);
    gtk_window_remove_accel_group(bar.window, bar.accel_group.get());
    gtk_widget_destroy(bar.widget);
    bar.widget = nullptr;
    return bar;
  }

  void menu_dropped(std::uint64_t serial) {
    std::vector<std::string> labels;
    for (const auto& [label, bar] : bars_) {
      if (bar.serial == serial) labels.push_back(label);
    }
    for (const std::string& label : labels)
      detach_bar(label);
  }

  // Builds the items of `menu` into `shell`, which from now on takes the menu's new items too.
  void fill(GtkWidget* shell, const MenuNode& menu, const BuildContext& context) {
    g_object_set_data_full(G_OBJECT(shell), kShellKey,
                           new ShellBinding{weak_from_this(), menu.serial(), context},
                           [](gpointer data) { delete static_cast<ShellBinding*>(data); });
    shells_.emplace(menu.serial(), shell);
    g_signal_connect(shell, "destroy",
                     G_CALLBACK((on_destroyed<ShellBinding, &GtkMenuToolkit::shells_>)),
                     const_cast<char*>(kShellKey));
    for (const NodePtr& item : menu.items())
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), build(item, context));
  }

  GtkWidget* build(const NodePtr& node, const BuildContext& context) {
    if (node->is_separator()) return gtk_separator_menu_item_new();
    GtkWidget* item = nullptr;
    GtkWidget* label = nullptr;
    GtkWidget* image = nullptr;
    switch (node->kind()) {
      case MenuKind::Check:
        item = gtk_check_menu_item_new_with_label("");
        label = gtk_bin_get_child(GTK_BIN(item));
        break;
      case MenuKind::Icon: {
        item = gtk_menu_item_new();
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        image = gtk_image_new();
        gtk_widget_set_size_request(image, kIconSize, kIconSize);
        label = gtk_accel_label_new("");
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), row);
        break;
      }
      default:
        item = gtk_menu_item_new_with_label("");
        label = gtk_bin_get_child(GTK_BIN(item));
        break;
    }

    if (node->kind() == MenuKind::Submenu) {
      GtkWidget* submenu = gtk_menu_new();
      if (context.accel_group) gtk_menu_set_accel_group(GTK_MENU(submenu), context.accel_group);
      fill(submenu, *node, context);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else {
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), nullptr);
    }

    auto* binding = new Binding{
        weak_from_this(),    node,  node->serial(), context.activate, context.window_label,
        context.accel_group, label, image,          std::nullopt,     nullptr};
    g_object_set_data_full(G_OBJECT(item), kBindingKey, binding,
                           [](gpointer data) { delete static_cast<Binding*>(data); });
    show(item, *binding, *node);
    widgets_.emplace(node->serial(), item);
    g_signal_connect(item, "destroy",
                     G_CALLBACK((on_destroyed<Binding, &GtkMenuToolkit::widgets_>)),
                     const_cast<char*>(kBindingKey));
    return item;
  }

  // Makes the item widget show `node`, changing only what differs from what it shows.
  void show(GtkWidget* item, Binding& binding, const MenuNode& node) {
    syncing_ = true;
    if (binding.label && node.text() != gtk_label_get_text(GTK_LABEL(binding.label))) {
      gtk_label_set_text(GTK_LABEL(binding.label), node.text().c_str());
    }
    gtk_widget_set_sensitive(item, node.enabled());
    if (GTK_IS_CHECK_MENU_ITEM(item)) {
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked());
    }
    syncing_ = false;
    if (binding.accelerator != node.accelerator()) {
      if (binding.accelerator) set_accelerator(item, binding, node, *binding.accelerator, false);
      binding.accelerator = node.accelerator();
      if (binding.accelerator) set_accelerator(item, binding, node, *binding.accelerator, true);
    }
    if (binding.image && binding.icon != node.icon()) {
      binding.icon = node.icon();
      GObjectPtr<GdkPixbuf> pixbuf;
      if (binding.icon) pixbuf = icon_pixbuf(*binding.icon);
      if (pixbuf) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(binding.image), pixbuf.get());
      } else {
        gtk_image_clear(GTK_IMAGE(binding.image));
      }
    }
  }

  // Binds (or, with `on` false, unbinds) the item's shortcut in its bar, or only shows it.
  static void set_accelerator(GtkWidget* item, const Binding& binding, const MenuNode& node,
                              const Accelerator& accelerator, bool on) {
    guint key = 0;
    GdkModifierType modifiers{};
    if (!gtk_accelerator(accelerator, key, modifiers)) return;
    if (binding.accel_group && menu_item_binds_shortcut(node)) {
      if (on) {
        gtk_widget_add_accelerator(item, "activate", binding.accel_group, key, modifiers,
                                   GTK_ACCEL_VISIBLE);
      } else {
        gtk_widget_remove_accelerator(item, binding.accel_group, key, modifiers);
      }
    } else if (binding.label && GTK_IS_ACCEL_LABEL(binding.label)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(binding.label), on ? key : 0,
                                on ? modifiers : GdkModifierType{});
    }
  }

  void run_predefined(PredefinedItem item, const std::string& window_label) {
    platform::Window* window = shell_.window(window_label);
    if (!window) return;
    GtkWindow* native = native_window(*window);
    WebKitWebView* view = native_web_view(*window);
    if (!native || !view) return;
    auto edit = [view](const char* command) {
      webkit_web_view_execute_editing_command(view, command);
    };
    switch (item) {
      case PredefinedItem::Separator:
        break;
      case PredefinedItem::Copy:
        edit(WEBKIT_EDITING_COMMAND_COPY);
        break;
      case PredefinedItem::Cut:
        edit(WEBKIT_EDITING_COMMAND_CUT);
        break;
      case PredefinedItem::Paste:
        edit(WEBKIT_EDITING_COMMAND_PASTE);
        break;
      case PredefinedItem::SelectAll:
        edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
      case PredefinedItem::Undo:
        edit(WEBKIT_EDITING_COMMAND_UNDO);
        break;
      case PredefinedItem::Redo:
        edit(WEBKIT_EDITING_COMMAND_REDO);
        break;
      case PredefinedItem::Minimize:
        gtk_window_iconify(native);
        break;
      case PredefinedItem::Maximize:
        window->toggle_maximize();
        break;
      case PredefinedItem::Fullscreen:
        if (window->is_fullscreen()) {
          gtk_window_unfullscreen(native);
        } else {
          gtk_window_fullscreen(native);
        }
        break;
      case PredefinedItem::CloseWindow:
        gtk_window_close(native);
        break;
      case PredefinedItem::Quit: {
        // Closing a window changes the shell's list of windows.
        std::vector<GtkWindow*> all;
        for (platform::Window* each : shell_.windows()) {
          if (GtkWindow* w = native_window(*each)) all.push_back(w);
        }
        for (GtkWindow* w : all)
          gtk_window_close(w);
        break;
      }
      case PredefinedItem::About: {
        const auto& info = shell_.description().package_info;
        gtk_show_about_dialog(native, "program-name", info.name.c_str(), "version",
                              info.version.to_string().c_str(), "logo", gtk_window_get_icon(native),
                              nullptr);
        break;
      }
    }
  }

  static void on_activate(GtkMenuItem* item, gpointer) {
    auto* binding = static_cast<Binding*>(g_object_get_data(G_OBJECT(item), kBindingKey));
    if (!binding) return;
    auto self = binding->toolkit.lock();
    NodePtr node = binding->node.lock();
    if (!self || !node || self->syncing_) return;
    if (node->kind() == MenuKind::Predefined) {
      self->run_predefined(node->predefined(), binding->window_label);
      return;
    }
    if (node->kind() == MenuKind::Check) {
      // GTK has already flipped this widget; the model and the item's other widgets follow.
      node->set_checked(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
      self->item_changed(*node);
    }
    if (binding->activate && *binding->activate) (*binding->activate)(*node);
  }

  // A destroyed item or shell widget leaves the map that finds it by its node; `key` names the
  // binding the widget carries.
  template <typename Owned, WidgetsBySerial GtkMenuToolkit::*kMap>
  static void on_destroyed(GtkWidget* widget, gpointer key) {
    auto* binding =
        static_cast<Owned*>(g_object_get_data(G_OBJECT(widget), static_cast<const char*>(key)));
    if (!binding) return;
    auto self = binding->toolkit.lock();
    if (!self) return;
    WidgetsBySerial& map = (*self).*kMap;
    auto [first, last] = map.equal_range(binding->serial);
    for (auto it = first; it != last; ++it) {
      if (it->second == widget) {
        map.erase(it);
        break;
      }
    }
  }

  static void on_bar_destroyed(GtkWidget* widget, gpointer data) {
    auto* watch = static_cast<BarWatch*>(data);
    auto self = watch->toolkit.lock();
    if (!self) return;
    auto it = self->bars_.find(watch->window_label);
    if (it != self->bars_.end() && it->second.widget == widget) self->bars_.erase(it);
  }

  static void on_popup_deactivate(GtkMenuShell* popup, gpointer) {
    auto held =
        std::make_shared<GObjectPtr<GtkWidget>>(GObjectPtr<GtkWidget>::retain(GTK_WIDGET(popup)));
    post_to_main_loop([held] { gtk_widget_destroy(held->get()); });
  }

  ShellContext& shell_;
  std::map<std::string, Bar> bars_;  // by window label
  WidgetsBySerial widgets_;          // item widgets by node serial
  WidgetsBySerial shells_;           // menu shells by the serial of the node whose items they show
  bool syncing_ = false;             // set while the model is copied into widgets
};

}  // namespace

std::shared_ptr<MenuToolkit> make_menu_toolkit(ShellContext& shell) {
  return std::make_shared<GtkMenuToolkit>(shell);
}

}  // namespace tavrel::shell::gtk
