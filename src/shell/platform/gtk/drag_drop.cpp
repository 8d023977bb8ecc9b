#include "shell/platform/gtk/drag_drop.h"

#include "shell/event_hub.h"
#include "shell/families/geometry_json.h"
#include "shell/platform/gtk/gobject_ptr.h"

namespace tavrel::shell::gtk {

namespace {

constexpr guint kUriListInfo = 1;

GdkAtom uri_list_atom() {
  return gdk_atom_intern_static_string("text/uri-list");
}

std::vector<std::string> file_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  char** uris = gtk_selection_data_get_uris(data);
  if (!uris) return paths;
  for (char** uri = uris; *uri; ++uri) {
    // Only local files have paths; other URIs in the list are left out.
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace

DragDropReporter::DragDropReporter(WebKitWebView* view, Emit emit)
    : view_(view), emit_(std::move(emit)), targets_(gtk_target_list_new(nullptr, 0)) {
  gtk_target_list_add(targets_, uri_list_atom(), 0, kUriListInfo);
  // Connected handlers run before the engine's own, so a file drag stops here.
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_data), this);
}

DragDropReporter::~DragDropReporter() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (leave_source_) g_source_remove(leave_source_);
  gtk_target_list_unref(targets_);
}

bool DragDropReporter::offers_files(GdkDragContext* context) const {
  return gtk_drag_dest_find_target(GTK_WIDGET(view_), context, targets_) == uri_list_atom();
}

nlohmann::json DragDropReporter::position(gint x, gint y) const {
  return position_json({double(x), double(y)}, gtk_widget_get_scale_factor(GTK_WIDGET(view_)));
}

void DragDropReporter::reset() {
  drag_ = nullptr;
  requested_ = received_ = drop_pending_ = false;
  paths_.clear();
}

gboolean DragDropReporter::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                     guint time, gpointer data) {
  auto* self = static_cast<DragDropReporter*>(data);
  if (context != self->drag_) {
    if (!self->offers_files(context)) return FALSE;
    self->reset();
    self->drag_ = context;
  }
  // Still the same drag: a leave that GTK reported in between did not end it.
  if (self->leave_source_) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  self->x_ = x;
  self->y_ = y;
  if (!self->requested_) {
    self->requested_ = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  } else if (self->received_) {
    self->emit_(host_event::kDragOver, {{"position", self->position(x, y)}});
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void DragDropReporter::on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<DragDropReporter*>(data);
  if (context != self->drag_) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK also reports a leave just before a drop; only a leave that no drop follows ends the drag.
  if (!self->leave_source_) self->leave_source_ = g_idle_add(on_leave_settled, self);
}

gboolean DragDropReporter::on_leave_settled(gpointer data) {
  auto* self = static_cast<DragDropReporter*>(data);
  self->leave_source_ = 0;
  if (!self->drop_pending_) {
    const bool entered = self->received_;
    self->reset();
    if (entered) self->emit_(host_event::kDragLeave, nullptr);
  }
  return G_SOURCE_REMOVE;
}

gboolean DragDropReporter::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                   guint time, gpointer data) {
  auto* self = static_cast<DragDropReporter*>(data);
  if (context != self->drag_) return FALSE;
  if (self->leave_source_) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  self->x_ = x;
  self->y_ = y;
  self->drop_pending_ = true;
  self->drop_time_ = time;
  if (self->received_) {
    self->emit_(host_event::kDragDrop,
                {{"paths", self->paths_}, {"position", self->position(x, y)}});
    gtk_drag_finish(context, TRUE, FALSE, time);
    self->reset();
  } else if (!self->requested_) {
    self->requested_ = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  }
  return TRUE;
}

void DragDropReporter::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                               GtkSelectionData* selection, guint, guint, gpointer data) {
  auto* self = static_cast<DragDropReporter*>(data);
  if (context != self->drag_ || !self->requested_ || self->received_) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  self->received_ = true;
  self->paths_ = file_paths(selection);
  self->emit_(host_event::kDragEnter,
              {{"paths", self->paths_}, {"position", self->position(self->x_, self->y_)}});
  if (self->drop_pending_) {
    self->emit_(host_event::kDragDrop,
                {{"paths", self->paths_}, {"position", self->position(self->x_, self->y_)}});
    gtk_drag_finish(context, TRUE, FALSE, self->drop_time_);
    self->reset();
  }
}

}  // namespace tavrel::shell::gtk
