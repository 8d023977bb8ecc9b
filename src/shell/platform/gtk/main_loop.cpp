#include "shell/platform/gtk/main_loop.h"

#include <glib.h>

#include <utility>

namespace tavrel::shell::gtk {

namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void post_to_main_loop(std::function<void()> task) {
  // Default priority rather than idle: replies to the page should not wait behind redraws.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                  free_task);
}

}  // namespace tavrel::shell::gtk
