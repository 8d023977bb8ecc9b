#pragma once
// Files dragged onto a web view, reported to its page as host events (enter, over, drop, leave)
// with their paths and the pointer position. The host takes such drags over completely: the page
// itself sees no file drop, so the engine neither hands the files to the page nor opens them.
// Other drags (text, elements of the page) go to the engine as usual.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrel::shell::gtk {

class DragDropReporter {
 public:
  using Emit = std::function<void(std::string_view event, const nlohmann::json& payload)>;

  DragDropReporter(WebKitWebView* view, Emit emit);
  ~DragDropReporter();
  DragDropReporter(const DragDropReporter&) = delete;
  DragDropReporter& operator=(const DragDropReporter&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer);
  static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer);
  static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                      guint time, gpointer);
  static gboolean on_leave_settled(gpointer);

  bool offers_files(GdkDragContext* context) const;
  nlohmann::json position(gint x, gint y) const;
  void reset();

  WebKitWebView* view_;
  Emit emit_;
  GtkTargetList* targets_;
  GdkDragContext* drag_ = nullptr;  // the drag in progress; compared, never dereferenced
  bool requested_ = false;
  bool received_ = false;
  bool drop_pending_ = false;
  guint drop_time_ = 0;
  gint x_ = 0;
  gint y_ = 0;
  std::vector<std::string> paths_;
  guint leave_source_ = 0;
};

}  // namespace tavrel::shell::gtk
