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
constexpr int kIconSize = 16;

class GtkMenuToolkit;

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

// What one item widget stands for; owned by the widget.
struct Binding {
  std::weak_ptr<GtkMenuToolkit> toolkit;
  std::weak_ptr<MenuNode> node;
  std::uint64_t serial = 0;
  SharedActivate activate;
  std::string window_label;
  GtkWidget* label = nullptr;  // the item's label, a child of the widget
};

struct BuildContext {
  std::string window_label;
  GtkAccelGroup* accel_group = nullptr;  // null for context menus: shortcuts are only shown
  SharedActivate activate;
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

// Predefined editing items only show their shortcuts: the web view handles those keys itself,
// and the page's own handlers of them must keep working.
bool binds_shortcut(const MenuNode& node) {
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
    fill(GTK_MENU_SHELL(popup), *menu, context);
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
    auto [first, last] = widgets_.equal_range(node.serial());
    std::vector<GtkWidget*> widgets;
    for (auto it = first; it != last; ++it)
      widgets.push_back(it->second);
    syncing_ = true;
    for (GtkWidget* widget : widgets) {
      auto* binding = static_cast<Binding*>(g_object_get_data(G_OBJECT(widget), kBindingKey));
      if (!binding) continue;
      if (binding->label) gtk_label_set_text(GTK_LABEL(binding->label), node.text().c_str());
      gtk_widget_set_sensitive(widget, node.enabled());
      if (GTK_IS_CHECK_MENU_ITEM(widget)) {
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), node.checked());
      }
    }
    syncing_ = false;
  }

  void structure_changed() override {
    if (rebuild_pending_) return;
    rebuild_pending_ = true;
    std::weak_ptr<GtkMenuToolkit> weak = weak_from_this();
    post_to_main_loop([weak] {
      if (auto self = weak.lock()) self->rebuild_bars();
    });
  }

 private:
  struct Bar {
    GtkWindow* window = nullptr;
    GtkBox* box = nullptr;
    GtkWidget* widget = nullptr;  // the GtkMenuBar, owned by the box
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
    bar.widget = gtk_menu_bar_new();
    fill(GTK_MENU_SHELL(bar.widget), *menu,
         BuildContext{label, bar.accel_group.get(), bar.activate});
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

  void rebuild_bars() {
    rebuild_pending_ = false;
    std::vector<std::string> labels;
    for (const auto& [label, bar] : bars_)
      labels.push_back(label);
    for (const std::string& label : labels) {
      std::optional<Bar> bar = detach_bar(label);
      if (bar) attach_bar(label, std::move(*bar));
    }
  }

  void fill(GtkMenuShell* shell, const MenuNode& menu, const BuildContext& context) {
    for (const NodePtr& item : menu.items())
      gtk_menu_shell_append(shell, build(item, context));
  }

  GtkWidget* build(const NodePtr& node, const BuildContext& context) {
    if (node->is_separator()) return gtk_separator_menu_item_new();
    GtkWidget* item = nullptr;
    GtkWidget* label = nullptr;
    switch (node->kind()) {
      case MenuKind::Check:
        item = gtk_check_menu_item_new_with_label(node->text().c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked());
        label = gtk_bin_get_child(GTK_BIN(item));
        break;
      case MenuKind::Icon: {
        item = gtk_menu_item_new();
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GtkWidget* image = gtk_image_new();
        gtk_widget_set_size_request(image, kIconSize, kIconSize);
        if (node->icon()) {
          GObjectPtr<GdkPixbuf> pixbuf = icon_pixbuf(*node->icon());
          if (pixbuf) gtk_image_set_from_pixbuf(GTK_IMAGE(image), pixbuf.get());
        }
        label = gtk_accel_label_new(node->text().c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), row);
        break;
      }
      default:
        item = gtk_menu_item_new_with_label(node->text().c_str());
        label = gtk_bin_get_child(GTK_BIN(item));
        break;
    }
    gtk_widget_set_sensitive(item, node->enabled());

    if (node->kind() == MenuKind::Submenu) {
      GtkWidget* submenu = gtk_menu_new();
      if (context.accel_group) gtk_menu_set_accel_group(GTK_MENU(submenu), context.accel_group);
      fill(GTK_MENU_SHELL(submenu), *node, context);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else {
      add_accelerator(item, label, *node, context);
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), nullptr);
    }

    auto* binding = new Binding{weak_from_this(),     node, node->serial(), context.activate,
                                context.window_label, label};
    g_object_set_data_full(G_OBJECT(item), kBindingKey, binding,
                           [](gpointer data) { delete static_cast<Binding*>(data); });
    widgets_.emplace(node->serial(), item);
    g_signal_connect(item, "destroy", G_CALLBACK(on_item_destroyed), nullptr);
    return item;
  }

  static void add_accelerator(GtkWidget* item, GtkWidget* label, const MenuNode& node,
                              const BuildContext& context) {
    if (!node.accelerator()) return;
    guint key = 0;
    GdkModifierType modifiers{};
    if (!gtk_accelerator(*node.accelerator(), key, modifiers)) return;
    if (context.accel_group && binds_shortcut(node)) {
      gtk_widget_add_accelerator(item, "activate", context.accel_group, key, modifiers,
                                 GTK_ACCEL_VISIBLE);
    } else if (label && GTK_IS_ACCEL_LABEL(label)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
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

  static void on_item_destroyed(GtkWidget* widget, gpointer) {
    auto* binding = static_cast<Binding*>(g_object_get_data(G_OBJECT(widget), kBindingKey));
    if (!binding) return;
    auto self = binding->toolkit.lock();
    if (!self) return;
    auto [first, last] = self->widgets_.equal_range(binding->serial);
    for (auto it = first; it != last; ++it) {
      if (it->second == widget) {
        self->widgets_.erase(it);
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
  std::map<std::string, Bar> bars_;                   // by window label
  std::multimap<std::uint64_t, GtkWidget*> widgets_;  // item widgets by node serial
  bool syncing_ = false;                              // set while the model is copied into widgets
  bool rebuild_pending_ = false;
};

}  // namespace

std::shared_ptr<MenuToolkit> make_menu_toolkit(ShellContext& shell) {
  return std::make_shared<GtkMenuToolkit>(shell);
}

}  // namespace tavrel::shell::gtk
