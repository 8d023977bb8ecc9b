// The menu family: menus and their items as resources of the calling page's web view, shown as a
// window's menu bar or as a context menu. Activating an item sends the page the event
// "tavrel://menu-event" with the item's id.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "description/app_description.h"
#include "shell/args.h"
#include "shell/event_hub.h"
#include "shell/families/builtin_families.h"
#include "shell/families/image_rgba.h"
#include "shell/families/menu_accelerator.h"
#include "shell/families/menu_model.h"
#include "shell/families/menu_toolkit.h"
#include "shell/families/resources_lookup.h"
#include "shell/platform/services.h"
#include "shell/shell_context.h"

namespace tavrel::shell {

namespace {

using NodePtr = std::shared_ptr<MenuNode>;

// A separator is a predefined item, so its kind name alone would not tell the page what it is;
// error texts call it "Separator" instead.
std::string kind_text(const MenuNode& node) {
  return node.is_separator() ? "Separator" : std::string(menu_kind_name(node.kind()));
}

// What a page gets for a menu or item: {"rid", "id", "kind"}. A node that the page has no id for
// (an item of a default menu, or one whose id it closed) is added to its table again.
Json handle_json(ResourceTable& table, std::string_view webview, const NodePtr& node) {
  // The id is kept only if it still leads to this very node in the table of the calling web view.
  // Comparing the pointers also catches an id that was handed out for another page, in which case
  // the node gets a new one and node->rid is overwritten.
  if (!node->rid || table.get<MenuNode>(webview, *node->rid) != node) {
    node->rid = table.add(webview, node);
  }
  return Json{{"rid", *node->rid}, {"id", node->id()}, {"kind", menu_kind_name(node->kind())}};
}

// Finds the node a command works on, by default under "rid". The remove command calls it a second
// time with "item" to find the item to take out.
Result<NodePtr> node_arg(AppContext& app, const Invocation& call, std::string_view key = "rid") {
  return resource_arg<MenuNode>(app, call, key, "a menu or menu item");
}

// The items named by a list of resource ids under `key`.
Result<std::vector<NodePtr>> items_arg(AppContext& app, const Invocation& call,
                                       std::string_view key) {
  auto list = required_arg<Json>(call, key);
  if (!list) return list.error();
  if (!list->is_array()) {
    return make_error(invalid_args_message(key, call.command,
                                           "invalid type: expected a sequence of resource ids"));
  }
  auto table = resource_table(app);
  if (!table) return table.error();
  std::vector<NodePtr> items;
  // The nodes keep the order of the list. The first bad id fails the whole call, and since callers
  // resolve the list before they touch a menu, no part of it is inserted then.
  for (const Json& rid : *list) {
    if (!rid.is_number_unsigned()) {
      return make_error(invalid_args_message(
          key, call.command, "invalid value: " + rid.dump() + ", expected a resource id"));
    }
    // The number is compared with the range of ResourceId while it still has 64 bits. Narrowing it
    // first could turn an id that is too large into the id of some other resource. The lookup goes
    // by the caller's web view label, so a page reaches its own resources.
    auto node = rid.get<std::uint64_t>() <= std::numeric_limits<ResourceId>::max()
                    ? (*table)->get<MenuNode>(call.caller.webview_label,
                                              static_cast<ResourceId>(rid.get<std::uint64_t>()))
                    : nullptr;
    if (!node) return make_error("resource id " + rid.dump() + " is not a menu or menu item");
    items.push_back(std::move(node));
  }
  return items;
}

// Null when the app has no platform services. Commands that change the model treat this as nothing
// to notify and still succeed; commands that have to show something use required_toolkit, which
// turns it into an error.
MenuToolkit* toolkit_of(AppContext& app) {
  const platform::Services* services = app.services();
  return services ? &services->menus() : nullptr;
}

Result<MenuToolkit*> required_toolkit(AppContext& app) {
  MenuToolkit* toolkit = toolkit_of(app);
  if (!toolkit) return make_error("menus are not available");
  return toolkit;
}

// Call this after the node has its new value, since the toolkit is handed the node itself and not
// what changed in it.
void item_changed(AppContext& app, const MenuNode& node) {
  if (MenuToolkit* toolkit = toolkit_of(app)) toolkit->item_changed(node);
}

// Turns the optional problem text of menu_text_problem into a Result, where no problem means
// success. Menu ids go through the same check as item texts, with their own wording in `what`.
Result<void> within_bound(std::string_view text, std::string_view what = "a menu item's text") {
  if (auto problem = menu_text_problem(text, what)) return make_error(std::move(*problem));
  return {};
}

// Also decides which nodes can be enabled or disabled: everything except a Menu and a separator.
// It must agree with the "text" and "enabled" rows of kNewOptions and with the separator check in
// new_node.
bool has_text(const MenuNode& node) {
  return node.kind() != MenuKind::Menu && !node.is_separator();
}
// Narrower than has_text: a Submenu has a text but takes no accelerator.
bool has_accelerator(const MenuNode& node) {
  return node.kind() != MenuKind::Menu && node.kind() != MenuKind::Submenu && !node.is_separator();
}

// Builds the refusal from the kind and the caller's phrase, so `what` has to read on from the
// kind, as in "a Separator has no text".
Result<void> require(bool holds, const MenuNode& node, std::string_view what) {
  if (holds) return {};
  return make_error("a " + kind_text(node) + " " + std::string(what));
}

// Without a "window" argument the command applies to the window of the calling page. A label that
// matches no window is an error and does not fall back to the caller's window.
Result<platform::Window*> target_window(ShellContext& shell, const Invocation& call) {
  auto label = optional_arg<std::string>(call, "window");
  if (!label) return label.error();
  const std::string& wanted = label->has_value() ? **label : call.caller.window_label;
  platform::Window* window = shell.window(wanted);
  if (!window) return make_error("window not found: " + wanted);
  return window;
}

Result<std::optional<platform::Position>> position_arg(const Invocation& call) {
  auto at = optional_arg<Json>(call, "at");
  if (!at) return at.error();
  // A missing or null "at" is a success with an empty position, which popup passes on to the
  // toolkit as it is.
  if (!at->has_value() || (*at)->is_null()) return std::optional<platform::Position>();
  const Json& value = **at;
  // The order of these tests matters: a const Json must not be indexed with a key it lacks, so
  // both keys are known to be there before their values are looked at.
  if (!value.is_object() || !value.contains("x") || !value.contains("y") ||
      !value["x"].is_number() || !value["y"].is_number()) {
    return make_error(invalid_args_message(
        "at", call.command, "invalid type: expected {\"x\": number, \"y\": number}"));
  }
  return std::optional<platform::Position>(
      platform::Position{value["x"].get<double>(), value["y"].get<double>()});
}

// Makes the callback that the toolkit runs when an item is activated. It owns a copy of the web
// view label because it runs after the call has been answered, but it holds the shell by
// reference, so the shell must outlive every menu shown with it. The event goes to the page that
// showed the menu, which need not be the page that made the item.
MenuToolkit::Activate activation(ShellContext& shell, std::string webview) {
  return [&shell, webview = std::move(webview)](const MenuNode& item) {
    shell.emit(kMenuEvent, Json(item.id()), EventTarget{EventTarget::Kind::Webview, webview});
  };
}

// The options of plugin:menu|new that each kind takes.
struct NewOption {
  // The key as the page writes it in the arguments. A key without a row in kNewOptions is not
  // refused by new_node, so a new option needs a row here as well as code that reads it.
  const char* key;
  // A plain function pointer is enough because the lambdas in the table capture nothing, which
  // also lets the table be constexpr.
  bool (*applies)(MenuKind);
};
constexpr NewOption kNewOptions[] = {
    {"text", [](MenuKind k) { return k != MenuKind::Menu; }},
    {"enabled", [](MenuKind k) { return k != MenuKind::Menu; }},
    {"checked", [](MenuKind k) { return k == MenuKind::Check; }},
    {"accelerator", [](MenuKind k) { return k != MenuKind::Menu && k != MenuKind::Submenu; }},
    {"icon", [](MenuKind k) { return k == MenuKind::Icon; }},
    {"item", [](MenuKind k) { return k == MenuKind::Predefined; }},
    {"items", [](MenuKind k) { return k == MenuKind::Menu || k == MenuKind::Submenu; }},
};

// Builds a node from the arguments of "new" without entering it in the resource table. The caller
// adds it only after success, so a failure at any step leaves no resource behind. The kind is
// parsed first because it decides which of the other options are allowed.
Result<NodePtr> new_node(ShellContext& shell, AppContext& app, const Invocation& call) {
  auto kind_name = required_arg<std::string>(call, "kind");
  if (!kind_name) return kind_name.error();
  auto kind = parse_menu_kind(*kind_name);
  if (!kind) return kind.error();
  // Options that the kind does not take are refused instead of ignored, but a null counts as not
  // given: a check item with an icon id fails, while the same item with "icon": null goes through.
  for (const NewOption& option : kNewOptions) {
    if (!option.applies(*kind) && call.args.contains(option.key) &&
        !call.args[option.key].is_null()) {
      return make_error("`" + std::string(option.key) + "` does not apply to a " + *kind_name);
    }
  }
  auto id = optional_arg<std::string>(call, "id");
  if (!id) return id.error();
  // An absent id is passed to MenuNode as an empty string further down, so an empty id from the
  // page could not be told apart from none.
  if (id->has_value() && (*id)->empty()) return make_error("a menu id must not be empty");
  if (id->has_value()) {
    if (auto ok = within_bound(**id, "a menu id"); !ok) return ok.error();
  }
  auto node = std::make_shared<MenuNode>(*kind, id->value_or(""));

  // The label and accelerator of the predefined item are set first, as defaults. A text given by
  // the page then replaces the label, and an accelerator given by the page replaces the default
  // one further down, so these steps must keep their order.
  if (*kind == MenuKind::Predefined) {
    auto item = required_arg<std::string>(call, "item");
    if (!item) return item.error();
    auto predefined = parse_predefined_item(*item);
    if (!predefined) return predefined.error();
    node->set_predefined(*predefined);
    node->set_text(predefined_label(*predefined, shell.description().package_info.name));
    node->set_accelerator(predefined_accelerator(*predefined));
    if (node->is_separator()) {
      // The table of options goes by kind alone and a separator shares its kind with the other
      // predefined items, so it needs its own check. This can run only after set_predefined, which
      // tells the node what item it is.
      for (const char* key : {"text", "enabled", "accelerator"}) {
        if (call.args.contains(key) && !call.args[key].is_null()) {
          return make_error("`" + std::string(key) + "` does not apply to a Separator");
        }
      }
    }
    auto text = optional_arg<std::string>(call, "text");
    if (!text) return text.error();
    if (text->has_value()) {
      if (auto ok = within_bound(**text); !ok) return ok.error();
      node->set_text(**text);
    }
  } else if (*kind != MenuKind::Menu) {
    // Submenus and the remaining item kinds have no default label, so here the text is required. A
    // Menu skips both branches and keeps no text.
    auto text = required_arg<std::string>(call, "text");
    if (!text) return text.error();
    if (auto ok = within_bound(*text); !ok) return ok.error();
    node->set_text(*text);
  }

  auto enabled = optional_arg<bool>(call, "enabled");
  if (!enabled) return enabled.error();
  // Set for every kind. Where the option does not apply, the check above has already refused a
  // value, so a Menu ends up enabled and anything but a check item ends up unchecked.
  node->set_enabled(enabled->value_or(true));
  auto checked = optional_arg<bool>(call, "checked");
  if (!checked) return checked.error();
  node->set_checked(checked->value_or(false));
  auto accelerator = optional_arg<std::string>(call, "accelerator");
  if (!accelerator) return accelerator.error();
  // Nothing is set when no accelerator is given, which leaves a predefined item with its own.
  if (accelerator->has_value()) {
    auto parsed = parse_accelerator(**accelerator);
    if (!parsed) return parsed.error();
    node->set_accelerator(*parsed);
  }
  if (call.args.contains("icon") && !call.args["icon"].is_null()) {
    auto icon = resource_arg<RgbaImage>(app, call, "icon", "an image");
    if (!icon) return icon.error();
    node->set_icon(*icon);
  }
  if (call.args.contains("items") && !call.args["items"].is_null()) {
    auto items = items_arg(app, call, "items");
    if (!items) return items.error();
    // The node itself decides whether it can take these items; if it refuses, the whole creation
    // fails.
    if (auto added = node->append(*items); !added) return added.error();
  }
  return node;
}

// A command working on the menu or item `rid`: `work(table, node)` answers.
template <typename Work>
Family::Handler on_node(Work work) {
  // Wraps `work` into a handler that first finds the table and the node under "rid", so `work`
  // starts with a node that exists. Each path answers through respond exactly once: either with
  // the lookup error or with what `work` returns. `work` is copied into the handler, so whatever
  // it captures by reference must live as long as the handler.
  return [work](AppContext& app, Invocation call, Responder respond) {
    auto table = resource_table(app);
    if (!table) return respond(table.error());
    auto node = node_arg(app, call);
    if (!node) return respond(node.error());
    respond(work(app, call, **table, *node));
  };
}

// Inserting items at the position `where(node, call)` chooses.
template <typename Where>
Family::Handler inserting(Where where) {
  // Shared by append, prepend and insert, which differ only in `where`. The items and the position
  // are settled first, then the model changes, and the toolkit hears of it last, so a refused
  // insertion never reaches the screen.
  return on_node([where](AppContext& app, const Invocation& call, ResourceTable&,
                         const NodePtr& node) -> Reply {
    auto items = items_arg(app, call, "items");
    if (!items) return items.error();
    auto position = where(*node, call);
    if (!position) return position.error();
    if (auto inserted = node->insert(*position, *items); !inserted) return inserted.error();
    if (MenuToolkit* toolkit = toolkit_of(app)) {
      // The toolkit gets a position and a count and finds the new items in the node. Appending two
      // items to a menu of three gives position 3 and count 2, which are the items at 3 and 4.
      toolkit->items_inserted(*node, *position, items->size());
    }
    return Json(nullptr);
  });
}

// Does not compare the position with the number of items; that is left to insert and remove_at of
// the node, whose errors go back to the page.
Result<std::size_t> position_of(const Invocation& call) {
  auto position = required_arg<std::uint64_t>(call, "position");
  if (!position) return position.error();
  return static_cast<std::size_t>(*position);
}

}  // namespace

// Handlers that need windows, events or the package name capture the shell by reference, so it
// must outlive the family. The others work with the AppContext that comes with each call.
Family make_menu_family(ShellContext& shell) {
  Family family("menu");

  family.add("new", [&shell](AppContext& app, Invocation call, Responder respond) {
    auto table = resource_table(app);
    if (!table) return respond(table.error());
    auto node = new_node(shell, app, call);
    if (!node) return respond(node.error());
    respond(Reply(handle_json(**table, call.caller.webview_label, *node)));
  });

  family.add("create_default", [&shell](AppContext& app, Invocation call, Responder respond) {
    auto table = resource_table(app);
    if (!table) return respond(table.error());
    // Each call builds a separate menu. Only the menu itself gets a resource id here; its items
    // get theirs when "items" or "get" hands them out.
    NodePtr menu = make_default_menu(shell.description().package_info.name);
    respond(Reply(handle_json(**table, call.caller.webview_label, menu)));
  });

  family.add("append",
             inserting([](const MenuNode& node, const Invocation&) -> Result<std::size_t> {
               // `where` runs before the insertion, so the current size is the index the first new
               // item will have.
               return node.items().size();
             }));
  family.add("prepend", inserting([](const MenuNode&, const Invocation&) -> Result<std::size_t> {
               return std::size_t{0};
             }));
  family.add("insert",
             inserting([](const MenuNode&, const Invocation& call) { return position_of(call); }));

  family.add("remove", on_node([](AppContext& app, const Invocation& call, ResourceTable&,
                                  const NodePtr& node) -> Reply {
               auto item = node_arg(app, call, "item");
               if (!item) return item.error();
               // Removing answers with the position the item had. The toolkit needs it because the
               // item can no longer be looked up in the node by then.
               auto removed = node->remove(**item);
               if (!removed) return removed.error();
               if (MenuToolkit* toolkit = toolkit_of(app)) toolkit->item_removed(*node, *removed);
               return Json(nullptr);
             }));
  family.add("remove_at", on_node([](AppContext& app, const Invocation& call, ResourceTable& table,
                                     const NodePtr& node) -> Reply {
               auto position = position_of(call);
               if (!position) return position.error();
               auto removed = node->remove_at(*position);
               if (!removed) return removed.error();
               if (MenuToolkit* toolkit = toolkit_of(app)) toolkit->item_removed(*node, *position);
               // Unlike remove, the page may hold no id for this item, so it gets a handle and can
               // insert the item elsewhere. The shared pointer keeps the item alive in between.
               return handle_json(table, call.caller.webview_label, *removed);
             }));
  family.add("items", on_node([](AppContext&, const Invocation& call, ResourceTable& table,
                                 const NodePtr& node) -> Reply {
               if (auto holds = require(node->holds_items(), *node, "holds no items"); !holds)
                 return holds.error();
               Json list = Json::array();
               // Listing may add to the resource table: handle_json gives an id to each item that
               // has none valid for this page.
               for (const NodePtr& item : node->items())
                 list.push_back(handle_json(table, call.caller.webview_label, item));
               return list;
             }));
  family.add("get", on_node([](AppContext&, const Invocation& call, ResourceTable& table,
                               const NodePtr& node) -> Reply {
               if (auto holds = require(node->holds_items(), *node, "holds no items"); !holds)
                 return holds.error();
               auto id = required_arg<std::string>(call, "id");
               if (!id) return id.error();
               NodePtr found = node->find(*id);
               // An id that matches nothing is not an error; the page gets null.
               return found ? handle_json(table, call.caller.webview_label, found) : Json(nullptr);
             }));

  family.add("text", on_node([](AppContext&, const Invocation&, ResourceTable&,
                                const NodePtr& node) -> Reply {
               if (auto ok = require(has_text(*node), *node, "has no text"); !ok) return ok.error();
               return Json(node->text());
             }));
  family.add("set_text", on_node([](AppContext& app, const Invocation& call, ResourceTable&,
                                    const NodePtr& node) -> Reply {
               if (auto ok = require(has_text(*node), *node, "has no text"); !ok) return ok.error();
               auto text = required_arg<std::string>(call, "text");
               if (!text) return text.error();
               // The text is checked before the node is touched, so a refused text leaves the old
               // one in place.
               if (auto bounded = within_bound(*text); !bounded) return bounded.error();
               node->set_text(*text);
               item_changed(app, *node);
               return Json(nullptr);
             }));
  family.add("is_enabled", on_node([](AppContext&, const Invocation&, ResourceTable&,
                                      const NodePtr& node) -> Reply {
               if (auto ok = require(has_text(*node), *node, "cannot be enabled or disabled"); !ok)
                 return ok.error();
               return Json(node->enabled());
             }));
  family.add("set_enabled", on_node([](AppContext& app, const Invocation& call, ResourceTable&,
                                       const NodePtr& node) -> Reply {
               if (auto ok = require(has_text(*node), *node, "cannot be enabled or disabled"); !ok)
                 return ok.error();
               auto enabled = required_arg<bool>(call, "enabled");
               if (!enabled) return enabled.error();
               node->set_enabled(*enabled);
               item_changed(app, *node);
               return Json(nullptr);
             }));
  family.add(
      "is_checked",
      on_node([](AppContext&, const Invocation&, ResourceTable&, const NodePtr& node) -> Reply {
        if (auto ok = require(node->kind() == MenuKind::Check, *node, "cannot be checked"); !ok)
          return ok.error();
        return Json(node->checked());
      }));
  family.add("set_checked", on_node([](AppContext& app, const Invocation& call, ResourceTable&,
                                       const NodePtr& node) -> Reply {
               if (auto ok = require(node->kind() == MenuKind::Check, *node, "cannot be checked");
                   !ok)
                 return ok.error();
               auto checked = required_arg<bool>(call, "checked");
               if (!checked) return checked.error();
               node->set_checked(*checked);
               item_changed(app, *node);
               return Json(nullptr);
             }));
  family.add("set_accelerator", on_node([](AppContext& app, const Invocation& call, ResourceTable&,
                                           const NodePtr& node) -> Reply {
               if (auto ok = require(has_accelerator(*node), *node, "has no accelerator"); !ok)
                 return ok.error();
               auto text = optional_arg<std::string>(call, "accelerator");
               if (!text) return text.error();
               // Stays empty when no accelerator is given, and setting the empty value removes the
               // current one. This differs from "new", where leaving the option out keeps the
               // default of a predefined item.
               std::optional<Accelerator> accelerator;
               if (text->has_value()) {
                 auto parsed = parse_accelerator(**text);
                 if (!parsed) return parsed.error();
                 accelerator = *parsed;
               }
               node->set_accelerator(std::move(accelerator));
               item_changed(app, *node);
               return Json(nullptr);
             }));
  family.add("set_icon", on_node([](AppContext& app, const Invocation& call, ResourceTable&,
                                    const NodePtr& node) -> Reply {
               if (auto ok = require(node->kind() == MenuKind::Icon, *node, "has no icon"); !ok)
                 return ok.error();
               // A missing or null icon leaves this pointer null, which clears the item's icon.
               // Otherwise the node shares ownership of the image with the resource table.
               std::shared_ptr<const RgbaImage> icon;
               if (call.args.contains("icon") && !call.args["icon"].is_null()) {
                 auto image = resource_arg<RgbaImage>(app, call, "icon", "an image");
                 if (!image) return image.error();
                 icon = *image;
               }
               node->set_icon(std::move(icon));
               item_changed(app, *node);
               return Json(nullptr);
             }));

  family.add("popup", on_node([&shell](AppContext& app, const Invocation& call, ResourceTable&,
                                       const NodePtr& node) -> Reply {
               if (auto holds = require(node->holds_items(), *node, "cannot pop up"); !holds)
                 return holds.error();
               auto window = target_window(shell, call);
               if (!window) return window.error();
               auto position = position_arg(call);
               if (!position) return position.error();
               auto toolkit = required_toolkit(app);
               if (!toolkit) return toolkit.error();
               // The toolkit receives the shared pointer and not just a reference, so it can keep
               // the menu alive while it is shown.
               auto shown = (*toolkit)->popup(**window, node, *position,
                                              activation(shell, call.caller.webview_label));
               if (!shown) return shown.error();
               return Json(nullptr);
             }));
  family.add(
      "set_as_window_menu", on_node([&shell](AppContext& app, const Invocation& call,
                                             ResourceTable&, const NodePtr& node) -> Reply {
        if (node->kind() != MenuKind::Menu) {
          return make_error("only a Menu can be a window's menu bar, not a " + kind_text(*node));
        }
        auto window = target_window(shell, call);
        if (!window) return window.error();
        auto toolkit = required_toolkit(app);
        if (!toolkit) return toolkit.error();
        // Activations are reported to the page making this call, even when "window" names the
        // window of another page.
        auto shown =
            (*toolkit)->set_menu_bar(**window, node, activation(shell, call.caller.webview_label));
        if (!shown) return shown.error();
        return Json(nullptr);
      }));
  // This platform has no menu of the application apart from its windows': the menu becomes the
  // menu bar of every window.
  family.add(
      "set_as_app_menu", on_node([&shell](AppContext& app, const Invocation& call, ResourceTable&,
                                          const NodePtr& node) -> Reply {
        if (node->kind() != MenuKind::Menu) {
          return make_error("only a Menu can be the application's menu, not a " + kind_text(*node));
        }
        auto toolkit = required_toolkit(app);
        if (!toolkit) return toolkit.error();
        // Covers the windows the shell lists at this moment. The loop stops at the first one that
        // fails, and menu bars already set on earlier windows stay.
        for (platform::Window* window : shell.windows()) {
          auto shown =
              (*toolkit)->set_menu_bar(*window, node, activation(shell, call.caller.webview_label));
          if (!shown) return shown.error();
        }
        return Json(nullptr);
      }));

  for (const char* command : {"set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}) {
    // The name is copied into the handler as a string because the error text is built when the
    // command is called, after the loop has ended.
    family.add(command, [name = std::string(command)](AppContext&, Invocation, Responder respond) {
      respond(make_error(name + " is not supported on this platform"));
    });
  }
  return family;
}

}  // namespace tavrel::shell
