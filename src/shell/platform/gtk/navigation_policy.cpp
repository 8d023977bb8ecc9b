#include "shell/platform/gtk/navigation_policy.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "shell/external_links.h"
#include "shell/platform/gtk/background_task.h"
#include "shell/platform/gtk/gobject_ptr.h"
#include "shell/shell_context.h"

namespace tavrel::shell::gtk {

namespace {

// The schemes the engine displays (or refuses by its own rules, as with file: from a web page).
// Anything else would replace the page with the engine's "cannot be shown" error.
constexpr std::array<std::string_view, 6> kShownSchemes = {"http", "https", "about",
                                                           "data", "blob",  "file"};

std::string scheme_of(const char* uri) {
  GCharPtr scheme(uri ? g_uri_parse_scheme(uri) : nullptr);
  if (!scheme) return {};
  GCharPtr lower(g_ascii_strdown(scheme.get(), -1));
  return lower.get();
}

bool engine_shows(const std::string& scheme) {
  for (std::string_view shown : kShownSchemes) {
    if (scheme == shown) return true;
  }
  return false;
}

bool is_web_scheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https";
}

void refuse(const std::string& url, const char* reason) {
  std::fprintf(stderr, "tavrel: not opening %s: %s\n", url.c_str(), reason);
}

// Hands `url` to the handler off the main thread; a refusal or failure is reported.
void hand_on(ShellContext& shell, const std::string& url) {
  auto handler = shell.external_link_handler();
  if (!handler || !handler->open) {
    refuse(url, "no handler for addresses outside the window");
    return;
  }
  run_in_background([handler, url] {
    auto opened = handler->open(url);
    if (!opened) refuse(url, opened.message().c_str());
  });
}

std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string url = request_uri(action);
  const std::string scheme = scheme_of(url.c_str());
  if (scheme.empty() || engine_shows(scheme)) return FALSE;
  webkit_policy_decision_ignore(decision);
  // A page must not start the user's programs behind the user's back (a script or a redirect
  // looping over mailto:); a click or a key press on a link is the user's.
  if (!webkit_navigation_action_is_user_gesture(action)) {
    refuse(url, "the address was not opened by the user");
    return TRUE;
  }
  hand_on(*static_cast<ShellContext*>(data), url);
  return TRUE;
}

// The engine asks for a new web view; none is made, so the page's window.open() returns null.
// A web address goes to the browser; one the engine cannot show goes on as a navigation to it
// would (the engine itself lets a page open windows only on a user's gesture).
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  const std::string url = request_uri(action);
  const std::string scheme = scheme_of(url.c_str());
  const bool outside = !scheme.empty() && !engine_shows(scheme);
  if (is_web_scheme(scheme) || (outside && webkit_navigation_action_is_user_gesture(action))) {
    hand_on(*static_cast<ShellContext*>(data), url);
  } else {
    refuse(url.empty() ? std::string("(a blank page)") : url, "the program opens no second window");
  }
  return nullptr;
}

// The address a new-window item of the menu would open; empty when it is not known.
std::string new_window_target(WebKitContextMenuAction action, WebKitHitTestResult* hit) {
  const char* uri = nullptr;
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      uri = webkit_hit_test_result_get_link_uri(hit);
      break;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      uri = webkit_hit_test_result_get_image_uri(hit);
      break;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      uri = webkit_hit_test_result_get_media_uri(hit);
      break;
    default:
      break;
  }
  return uri ? uri : "";
}

bool opens_new_window(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return true;
    default:
      return false;
  }
}

// Whether a menu item would do nothing: a new-window item goes to the browser through on_create,
// which takes only http(s) addresses; the engine cannot download a link it cannot load.
bool does_nothing(WebKitContextMenuAction action, WebKitHitTestResult* hit) {
  if (opens_new_window(action))
    return !is_web_scheme(scheme_of(new_window_target(action, hit).c_str()));
  if (action == WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK)
    return !engine_shows(scheme_of(webkit_hit_test_result_get_link_uri(hit)));
  return false;
}

struct OutsideLink {
  ShellContext* shell;
  std::string url;
};

void on_open_outside(GSimpleAction*, GVariant*, gpointer data) {
  auto* link = static_cast<OutsideLink*>(data);
  hand_on(*link->shell, link->url);
}

void free_outside_link(gpointer data, GClosure*) {
  delete static_cast<OutsideLink*>(data);
}

// "Open Link" on a link the engine cannot show: the engine's own item would navigate without a
// user gesture, which on_decide_policy refuses; the user's choice in the menu is one.
WebKitContextMenuItem* open_outside_item(ShellContext& shell, const std::string& url) {
  GSimpleAction* action = g_simple_action_new("open-link-outside", nullptr);
  g_signal_connect_data(action, "activate", G_CALLBACK(on_open_outside),
                        new OutsideLink{&shell, url}, free_outside_link, GConnectFlags(0));
  WebKitContextMenuItem* item =
      webkit_context_menu_item_new_from_gaction(G_ACTION(action), "Open Link", nullptr);
  g_object_unref(action);  // the item holds it
  return item;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer data) {
  const char* link = webkit_hit_test_result_get_link_uri(hit);
  const bool outside_link = link && !engine_shows(scheme_of(link));
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  int position = 0;
  for (GList* node = items; node; node = node->next, ++position) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (outside_link && action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK) {
      webkit_context_menu_insert(menu, open_outside_item(*static_cast<ShellContext*>(data), link),
                                 position);
      webkit_context_menu_remove(menu, item);
    } else if (does_nothing(action, hit)) {
      webkit_context_menu_remove(menu, item);
      --position;
    }
  }
  g_list_free(items);
  return FALSE;
}

}  // namespace

void attach_navigation_policy(WebKitWebView* view, ShellContext& shell) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), &shell);
}

}  // namespace tavrel::shell::gtk
