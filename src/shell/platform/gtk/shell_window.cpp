/*
 * Builds one GTK window around one WebKit web view and keeps it in step with the shell. Creation
 * resolves the page, sets up the window, fills the content manager with the bridge and scripts,
 * makes the view, connects the handlers and only then loads the page. From then on GTK and WebKit
 * signals arrive at the static handlers, which turn them into host events addressed to the
 * window's label. Closing runs from the delete request through the page's consent to the destroy
 * handler, which drops the helpers and tells the owner.
 */
#include "shell/platform/gtk/shell_window.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "description/resolve_page.h"
#include "shell/event_hub.h"
#include "shell/families/geometry_json.h"
#include "shell/platform/gtk/monitor_info.h"
#include "shell/platform/gtk/navigation_policy.h"
#include "shell/shell_context.h"

namespace tavrel::shell::gtk {

namespace {

// Gives a new reference that the caller must release, or null when there is no usable icon. The
// pixel data must be exactly four bytes per pixel, counted in std::size_t: a 32 by 32 icon needs
// 4096 bytes. Shorter data would let the pixbuf read past its end.
GdkPixbuf* icon_pixbuf(const description::IconImage& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                int(icon.height), int(icon.width) * 4);
  g_bytes_unref(bytes);  // the pixbuf holds its own reference
  return pixbuf;
}

// A dark look can come from either of two settings: the preference flag, or the theme's own name.
// The flag is enough by itself, and without settings the answer is light.
bool dark_theme_selected() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  char* raw_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &raw_name, nullptr);
  // g_object_get hands over a copy of the name, so it gets an owner before the first return below.
  GCharPtr name(raw_name);
  if (prefer_dark) return true;
  // Dark variants of a theme are installed under names ending in "-dark" (Adwaita-dark, ...).
  if (!name) return false;
  const std::size_t length = std::strlen(name.get());
  // The length test keeps the pointer inside the name. For "Adwaita-dark", 12 characters long, the
  // comparison starts at offset 7; letter case does not matter.
  return length >= 5 && g_ascii_strcasecmp(name.get() + length - 5, "-dark") == 0;
}

void apply_geometry(GtkWindow* window, const description::WindowSpec& spec) {
  gtk_window_set_default_size(window, int(std::lround(spec.width)), int(std::lround(spec.height)));
  GdkGeometry geometry{};
  int hints = 0;
  // One given bound is enough to set the hint, and the other side then gets a value that does not
  // limit: 0 for a minimum, G_MAXINT16 for a maximum. A spec with only min_width 400 thus asks for
  // at least 400 by 0.
  if (spec.min_width || spec.min_height) {
    geometry.min_width = int(std::lround(spec.min_width.value_or(0)));
    geometry.min_height = int(std::lround(spec.min_height.value_or(0)));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (spec.max_width || spec.max_height) {
    geometry.max_width = spec.max_width ? int(std::lround(*spec.max_width)) : G_MAXINT16;
    geometry.max_height = spec.max_height ? int(std::lround(*spec.max_height)) : G_MAXINT16;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
  // Centring wins over a given position, and a position counts only when both x and y are given;
  // otherwise the window manager places the window.
  if (spec.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (spec.x && spec.y) {
    gtk_window_move(window, int(std::lround(*spec.x)), int(std::lround(*spec.y)));
  }
}

void apply_behaviour(GtkWindow* window, const description::WindowSpec& spec) {
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_deletable(window, spec.closable);
  gtk_window_set_decorated(window, spec.decorations);
  gtk_window_set_keep_above(window, spec.always_on_top);
  gtk_window_set_keep_below(window, spec.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
  gtk_window_set_accept_focus(window, spec.focusable);
  gtk_window_set_focus_on_map(window, spec.focus);
  // The window is not shown yet: GTK keeps these three requests and applies them when it appears.
  if (spec.visible_on_all_workspaces) gtk_window_stick(window);
  if (spec.maximized) gtk_window_maximize(window);
  if (spec.fullscreen) gtk_window_fullscreen(window);
  // This setting belongs to the process, not to the window, so the other windows change too and
  // their on_theme handlers run. The window being created has not connected its own yet. Without a
  // theme in the spec the setting stays as it is.
  if (spec.theme) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *spec.theme == description::Theme::Dark, nullptr);
  }
}

GObjectPtr<WebKitSettings> web_settings(const description::WindowSpec& spec) {
  GObjectPtr<WebKitSettings> settings = engine_settings();
  webkit_settings_set_enable_javascript(settings.get(), !spec.javascript_disabled);
  if (spec.user_agent) {
    // The C call needs terminated text, which the std::string provides.
    const std::string agent(*spec.user_agent);
    webkit_settings_set_user_agent(settings.get(), agent.c_str());
  }
  return settings;
}

}  // namespace

// Makes a new settings object on each call, so what web_settings changes for one window does not
// reach another. The web inspector is off, and pages are drawn without hardware acceleration.
GObjectPtr<WebKitSettings> engine_settings() {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// Only the callback is moved out of the setup: create() goes on reading the spec, scripts and
// description from it afterwards.
ShellWindow::ShellWindow(WindowSetup& setup)
    : label_(setup.spec.label),
      shell_(setup.shell),
      on_destroyed_(std::move(setup.on_destroyed)),
      maximizable_(setup.spec.maximizable),
      minimizable_(setup.spec.minimizable),
      zoom_allowed_(setup.spec.zoom_hotkeys_enabled) {}

Result<std::unique_ptr<ShellWindow>> ShellWindow::create(WindowSetup setup,
                                                         WebKitWebContext* context,
                                                         WebKitWebView* related) {
  const description::WindowSpec& spec = setup.spec;
  // The page is resolved before any widget exists, so this failure leaves nothing to undo.
  auto page = description::resolve_page(spec.url, setup.description.service_address);
  if (!page)
    return make_error("cannot resolve the page of window `" + std::string(spec.label) +
                      "`: " + page.message());

  std::unique_ptr<ShellWindow> self(new ShellWindow(setup));
  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const std::string title(spec.title);
  gtk_window_set_title(self->window_, title.c_str());
  apply_geometry(self->window_, spec);
  apply_behaviour(self->window_, spec);
  if (GdkPixbuf* icon = icon_pixbuf(setup.description.default_window_icon)) {
    // The window takes its own reference to the icon, so the one from icon_pixbuf is dropped here.
    gtk_window_set_icon(self->window_, icon);
    g_object_unref(icon);
  }

  self->box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->box_));

  // Each web view has a content manager of its own, so a message tells which web view sent it.
  self->content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  self->transport_ = std::make_unique<BridgeTransport>(self->content_.get(), setup.dispatcher,
                                                       self->label_, self->label_);
  // The scripts go in before the view loads anything, and run at document start, ahead of the
  // page's own scripts. The two null lists put no limit on the addresses they run at. The manager
  // keeps its own reference to a script, hence the unref.
  for (const InjectedScript& script : setup.page_scripts) {
    WebKitUserScript* user_script =
        webkit_user_script_new(script.source.c_str(),
                               script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                      : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(self->content_.get(), user_script);
    webkit_user_script_unref(user_script);
  }

  GObjectPtr<WebKitSettings> settings = web_settings(spec);
  // A related view brings its context with it: the engine takes one of the two only.
  self->view_ = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                             self->content_.get(), "settings", settings.get(), nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                             self->content_.get(), "settings", settings.get(), nullptr));
  // With expand and fill set, the view takes the height that the other children of the box leave
  // over.
  gtk_box_pack_end(self->box_, GTK_WIDGET(self->view_), TRUE, TRUE, 0);
  self->transport_->attach(self->view_);
  self->shortcuts_ = std::make_unique<BrowserShortcuts>(self->window_, self->box_, self->view_);
  self->error_page_ = std::make_unique<LoadErrorPage>(self->view_);
  self->recovery_ = std::make_unique<WebProcessRecovery>(self->view_);
  self->permissions_ =
      std::make_unique<PermissionPrompts>(self->window_, self->box_, self->view_, self->shell_,
                                          self->label_, PermissionStore::of(context));
  if (spec.drag_drop_enabled) {
    // The callback holds a plain pointer to this object, so the reporter must go first; on_destroy
    // and the destructor both see to that.
    self->drag_drop_ = std::make_unique<DragDropReporter>(
        self->view_, [raw = self.get()](std::string_view event, const nlohmann::json& payload) {
          raw->emit_host_event(event, payload);
        });
  }

  // The object lives on the heap, so this address stays right when the unique_ptr is moved to the
  // caller. It is also the key by which on_destroy and the destructor disconnect the window's and
  // the view's handlers in one call.
  ShellWindow* raw = self.get();
  g_signal_connect(self->window_, "configure-event", G_CALLBACK(on_configure), raw);
  g_signal_connect(self->window_, "focus-in-event", G_CALLBACK(on_focus_in), raw);
  g_signal_connect(self->window_, "focus-out-event", G_CALLBACK(on_focus_out), raw);
  g_signal_connect(self->window_, "delete-event", G_CALLBACK(on_delete), raw);
  g_signal_connect(self->window_, "destroy", G_CALLBACK(on_destroy), raw);
  g_signal_connect(self->window_, "notify::scale-factor", G_CALLBACK(on_scale_factor), raw);
  g_signal_connect(self->view_, "notify::zoom-level", G_CALLBACK(on_zoom), raw);
  g_signal_connect(self->view_, "load-changed", G_CALLBACK(on_load_changed), raw);
  g_signal_connect(self->view_, "close", G_CALLBACK(on_view_close), raw);
  attach_navigation_policy(self->view_, setup.shell);
  self->downloads_ =
      std::make_unique<DownloadNotices>(context, self->view_, self->box_, setup.shell);
  // The GTK settings outlive the window, so these two handlers would go on calling a deleted
  // object. Their ids are kept for the destructor to disconnect them.
  GtkSettings* gtk_settings = gtk_settings_get_default();
  self->theme_handlers_[0] = g_signal_connect(
      gtk_settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme), raw);
  self->theme_handlers_[1] =
      g_signal_connect(gtk_settings, "notify::gtk-theme-name", G_CALLBACK(on_theme), raw);

  // Loading starts after the scripts, bridge, navigation policy and handlers are in place, so they
  // apply to the first page as well.
  webkit_web_view_load_uri(self->view_, page->href().c_str());
  if (spec.visible) {
    gtk_widget_show_all(GTK_WIDGET(self->window_));
    if (spec.focus) gtk_widget_grab_focus(GTK_WIDGET(self->view_));
  } else {
    // The content is marked as shown although the window stays hidden, so that showing the window
    // alone later brings up the whole of it.
    gtk_widget_show_all(GTK_WIDGET(self->box_));
  }
  // The starting value that on_scale_factor compares with, so that only a real change is reported.
  self->last_scale_ = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
  return self;
}

// Runs in two situations: after on_destroy, when the helpers are already gone and the resets do
// nothing, or while the window still exists, which is then destroyed here. The helpers go first in
// both, since they work on the window and the view.
ShellWindow::~ShellWindow() {
  shortcuts_.reset();
  error_page_.reset();
  recovery_.reset();
  permissions_.reset();
  drag_drop_.reset();  // it holds signal handlers on the web view, which goes with the window
  downloads_.reset();
  GtkSettings* gtk_settings = gtk_settings_get_default();
  for (gulong handler : theme_handlers_) {
    if (handler && gtk_settings) g_signal_handler_disconnect(gtk_settings, handler);
  }
  if (!destroyed_ && window_) {
    // Disconnected before the destroy call, so that on_destroy does not run and call the owner
    // back for an object already in its destructor.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

std::string ShellWindow::title() const {
  const char* title = gtk_window_get_title(window_);
  return title ? title : "";
}

void ShellWindow::set_title(const std::string& title) {
  gtk_window_set_title(window_, title.c_str());
}

// Measures the box, not the window, so a title bar drawn by GTK itself is not counted. The values
// are GTK's logical pixels: at scale factor 2, a box covering 1600 device pixels reads 800.
platform::Size ShellWindow::inner_size() const {
  return {double(gtk_widget_get_allocated_width(GTK_WIDGET(box_))),
          double(gtk_widget_get_allocated_height(GTK_WIDGET(box_)))};
}

platform::Size ShellWindow::outer_size() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // There is no native window, and so no frame to measure, until the widget is realized; the
  // content's size stands in.
  if (!native) return inner_size();
  GdkRectangle frame;
  gdk_window_get_frame_extents(native, &frame);
  return {double(frame.width), double(frame.height)};
}

// The box has no native window of its own, so GTK gives the one it is drawn in, and the box's
// offset inside that must be added. With an origin of (100, 50) and the box at (0, 37), the result
// is (100, 87).
platform::Position ShellWindow::inner_position() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(box_));
  if (!native) return {};
  int x = 0;
  int y = 0;
  gdk_window_get_origin(native, &x, &y);
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(box_), &allocation);
  return {double(x + allocation.x), double(y + allocation.y)};
}

platform::Position ShellWindow::outer_position() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!native) return {};
  GdkRectangle frame;
  // The frame extents include the window manager's title bar and borders, which is what sets this
  // apart from inner_position.
  gdk_window_get_frame_extents(native, &frame);
  return {double(frame.x), double(frame.y)};
}

double ShellWindow::scale_factor() const {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

// Before the window is realized there are no flags, so the fullscreen, minimized and always-on-top
// queries answer false.
GdkWindowState ShellWindow::window_state() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  return native ? gdk_window_get_state(native) : GdkWindowState(0);
}

bool ShellWindow::is_fullscreen() const {
  return window_state() & GDK_WINDOW_STATE_FULLSCREEN;
}
bool ShellWindow::is_minimized() const {
  return window_state() & GDK_WINDOW_STATE_ICONIFIED;
}
bool ShellWindow::is_maximized() const {
  return gtk_window_is_maximized(window_);
}
bool ShellWindow::is_focused() const {
  return gtk_window_has_toplevel_focus(window_);
}
bool ShellWindow::is_decorated() const {
  return gtk_window_get_decorated(window_);
}
bool ShellWindow::is_resizable() const {
  return gtk_window_get_resizable(window_);
}
bool ShellWindow::is_closable() const {
  return gtk_window_get_deletable(window_);
}
bool ShellWindow::is_visible() const {
  return gtk_widget_get_visible(GTK_WIDGET(window_));
}
bool ShellWindow::is_enabled() const {
  return gtk_widget_get_sensitive(GTK_WIDGET(window_));
}
bool ShellWindow::is_always_on_top() const {
  return window_state() & GDK_WINDOW_STATE_ABOVE;
}

// The answer comes from the process-wide GTK settings, so it is the same for every window at a
// given moment.
platform::Theme ShellWindow::theme() const {
  return dark_theme_selected() ? platform::Theme::Dark : platform::Theme::Light;
}

void ShellWindow::toggle_maximize() {
  // The state is read from GTK rather than remembered here, so a window the user maximized by hand
  // is restored by the next call.
  if (is_maximized()) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

std::optional<platform::Monitor> ShellWindow::current_monitor() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // A window that is not realized is on no monitor yet.
  if (!native) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(native), native);
  if (!monitor) return std::nullopt;
  return describe_monitor(monitor);
}

// The view's place inside the box, not on the screen: with a 40 pixel high bar above the view this
// gives (0, 40).
platform::Position ShellWindow::position() const {
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(box_), 0, 0, &x, &y);
  return {double(x), double(y)};
}

// The view alone, so less than inner_size while another child of the box takes up room.
platform::Size ShellWindow::size() const {
  return {double(gtk_widget_get_allocated_width(GTK_WIDGET(view_))),
          double(gtk_widget_get_allocated_height(GTK_WIDGET(view_)))};
}

void ShellWindow::deliver_event(const std::string& json_text) {
  BridgeTransport::deliver_event(view_, json_text);
}

// Addressed to this window's label, so the event is meant for its own web view. Handlers with
// nothing to tell pass nullptr, which becomes a JSON null.
void ShellWindow::emit_host_event(std::string_view event, const nlohmann::json& payload) {
  shell_.emit(event, payload, EventTarget{EventTarget::Kind::Webview, label_});
}

// GTK sends this signal for moves and size changes alike, so both are compared with the last
// values and only what differs is reported. A window dragged from (10, 10) to (30, 10) at the same
// size sends a move and no resize.
gboolean ShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  const double scale = self->scale_factor();
  const platform::Size size{double(event->width), double(event->height)};
  const platform::Position position{double(event->x), double(event->y)};
  if (size.width != self->last_size_.width || size.height != self->last_size_.height) {
    self->last_size_ = size;
    self->emit_host_event(host_event::kResize, size_json(size, scale));
  }
  if (position.x != self->last_position_.x || position.y != self->last_position_.y) {
    self->last_position_ = position;
    self->emit_host_event(host_event::kMove, position_json(position, scale));
  }
  // FALSE lets GTK's own handling go on, which lays out the content for the new size.
  return FALSE;
}

gboolean ShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<ShellWindow*>(data)->emit_host_event(host_event::kFocus, nullptr);
  // FALSE again, so that GTK still passes the focus on to the widget inside.
  return FALSE;
}

gboolean ShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<ShellWindow*>(data)->emit_host_event(host_event::kBlur, nullptr);
  return FALSE;
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  // Sent before the outcome is known and without waiting for an answer: the window may still stay
  // open if the page holds on to it.
  self->emit_host_event(host_event::kCloseRequested, nullptr);
  // A page that cannot answer cannot keep the window open.
  if (!webkit_web_view_get_is_web_process_responsive(self->view_)) return FALSE;
  // The page is asked first: the engine runs its beforeunload handlers, shows its leave dialog
  // when one asks for it, and emits "close" (on_view_close) only when the page lets go.
  webkit_web_view_try_close(self->view_);
  // TRUE stops GTK from destroying the window now, as it does after the FALSE above; on_view_close
  // does it once the page agrees.
  return TRUE;
}

// Destroying the window emits its destroy signal, so the clean-up is left to on_destroy.
void ShellWindow::on_view_close(WebKitWebView*, gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(static_cast<ShellWindow*>(data)->window_));
}

void ShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  // Tells the destructor that the widgets are already going, so that it does not destroy the
  // window a second time.
  self->destroyed_ = true;
  // Nothing of the window may call back into this object once it is being torn down.
  g_signal_handlers_disconnect_by_data(self->window_, self);
  g_signal_handlers_disconnect_by_data(self->view_, self);
  // The helpers are dropped here, while the window and the view can still be used, and not left
  // for the destructor, which may run later.
  self->drag_drop_.reset();
  self->downloads_.reset();
  self->shortcuts_.reset();
  self->error_page_.reset();
  self->recovery_.reset();
  self->permissions_.reset();
  // No further page load will end the last document, so it is ended here, before the owner hears
  // of the window's end.
  self->shell_.document_ended(self->label_);
  // The last step, since the owner takes the window off its lists in this call and begins to end
  // the application when none is left.
  if (self->on_destroyed_) self->on_destroyed_(self);
}

void ShellWindow::on_scale_factor(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
  // A notification does not prove a change, so an equal value is dropped.
  if (scale == self->last_scale_) return;
  self->last_scale_ = scale;
  self->emit_host_event(host_event::kScaleChange,
                        {{"scaleFactor", scale}, {"size", size_json(self->inner_size(), scale)}});
}

// Both theme settings lead here, and the result is sent even when it is the same as before:
// changing the theme's name while the dark preference is set sends "dark" again.
void ShellWindow::on_theme(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  self->emit_host_event(host_event::kThemeChanged,
                        self->theme() == platform::Theme::Dark ? "dark" : "light");
}

void ShellWindow::on_zoom(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  // Zoom shortcuts are off: whatever changed the zoom level, the page stays at 100 %.
  if (!self->zoom_allowed_ && webkit_web_view_get_zoom_level(self->view_) != 1.0) {
    // Setting the level notifies this handler again; it then finds 1.0 and stops, so a change to
    // 1.1 takes one correction.
    webkit_web_view_set_zoom_level(self->view_, 1.0);
  }
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document: the previous one's listeners and resources end with it.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* self = static_cast<ShellWindow*>(data);
    // Done at the commit and not at the start of a load: a navigation that is given up earlier
    // leaves the old document in place, with its listeners still needed.
    self->shell_.document_ended(self->label_);
  }
}

}  // namespace tavrel::shell::gtk
