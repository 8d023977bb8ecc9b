#include "shell/platform/gtk/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "shell/download_file.h"
#include "shell/families/path_folders.h"
#include "shell/platform/gtk/background_task.h"
#include "shell/platform/gtk/gobject_ptr.h"
#include "shell/shell_context.h"

namespace tavrel::shell::gtk {

struct DownloadNotices::Transfer {
  DownloadNotices* owner;
  GObjectPtr<WebKitDownload> download;
  std::string folder;
  std::string name;       // the name it came with, made safe
  std::string temporary;  // where the engine writes it; empty until decided
  bool failed = false;
};

namespace {

enum Response { kOpen = 1, kReveal = 2 };

// The folder the path family reports as the downloads folder, or the home folder without one.
std::string downloads_folder(ShellContext& shell) {
  const platform::Services* services = shell.services();
  if (services && services->folders().downloads) return *services->folders().downloads;
  return g_get_home_dir();
}

std::string in_quotes(const std::string& name) {
  return "\u201c" + name + "\u201d";
}

}  // namespace

DownloadNotices::DownloadNotices(WebKitWebContext* context, WebKitWebView* view, GtkBox* box,
                                 ShellContext& shell)
    : context_(context), view_(view), shell_(shell) {
  bar_ = gtk_info_bar_new();
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), TRUE);
  label_ = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  gtk_widget_show(label_);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label_);
  // Mnemonics, so that the keyboard reaches the buttons while the page has the focus.
  open_button_ = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "_Open", kOpen);
  reveal_button_ = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "Show in _Folder", kReveal);
  g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
  // Packed at the end after the view, so it sits right above it, below anything packed at the
  // start (a menu bar).
  gtk_box_pack_end(box, bar_, FALSE, FALSE, 0);
  started_handler_ = g_signal_connect(context_, "download-started", G_CALLBACK(on_started), this);
}

DownloadNotices::~DownloadNotices() {
  g_signal_handler_disconnect(context_, started_handler_);
  for (auto& [download, transfer] : transfers_) {
    g_signal_handlers_disconnect_by_data(download, transfer.get());
    webkit_download_cancel(download);
    if (!transfer->temporary.empty()) g_unlink(transfer->temporary.c_str());
  }
  g_signal_handlers_disconnect_by_data(bar_, this);
}

void DownloadNotices::on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<DownloadNotices*>(data);
  if (webkit_download_get_web_view(download) != self->view_) return;
  auto transfer =
      std::make_unique<Transfer>(Transfer{self, GObjectPtr<WebKitDownload>::retain(download),
                                          downloads_folder(self->shell_), "", "", false});
  Transfer* raw = transfer.get();
  self->transfers_[download] = std::move(transfer);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), raw);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), raw);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), raw);
}

gboolean DownloadNotices::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                                gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  DownloadNotices* self = transfer->owner;
  transfer->name = download_file_name(suggested ? suggested : "");
  g_mkdir_with_parents(transfer->folder.c_str(), 0755);
  // A hidden name of its own: nothing of the folder's is touched until the file is complete.
  std::string pattern = transfer->folder + "/." + transfer->name + ".XXXXXX.part";
  const int fd = g_mkstemp_full(pattern.data(), O_RDWR, 0644);
  GCharPtr uri(fd >= 0 ? g_filename_to_uri(pattern.c_str(), nullptr, nullptr) : nullptr);
  if (fd >= 0) close(fd);
  if (!uri) {
    if (fd >= 0) g_unlink(pattern.c_str());
    transfer->failed = true;
    self->show(
        GTK_MESSAGE_ERROR,
        "Downloading " + in_quotes(transfer->name) + " failed: cannot write to " + transfer->folder,
        false);
    webkit_download_cancel(download);
    return TRUE;
  }
  transfer->temporary = pattern;
  // The temporary file exists already (made above, so that its name is ours alone).
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  self->show(GTK_MESSAGE_INFO, "Downloading " + in_quotes(transfer->name) + "\u2026", false);
  return TRUE;
}

void DownloadNotices::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  const bool first = !transfer->failed;
  transfer->failed = true;
  if (!transfer->temporary.empty()) g_unlink(transfer->temporary.c_str());
  if (!first) return;
  const std::string name = transfer->name.empty() ? "a file" : in_quotes(transfer->name);
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    transfer->owner->show(GTK_MESSAGE_WARNING, "Download of " + name + " cancelled", false);
  } else {
    const std::string reason = error ? error->message : "unknown error";
    std::fprintf(stderr, "tavrel: downloading %s failed: %s\n", name.c_str(), reason.c_str());
    transfer->owner->show(GTK_MESSAGE_ERROR, "Downloading " + name + " failed: " + reason, false);
  }
}

// Also emitted after "failed".
void DownloadNotices::on_finished(WebKitDownload*, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  DownloadNotices* self = transfer->owner;
  if (!transfer->failed) {
    auto moved = move_to_free_name(transfer->temporary, transfer->folder, transfer->name);
    if (moved) {
      GCharPtr final_name(g_path_get_basename(moved->c_str()));
      self->shown_file_ = *moved;
      self->show(GTK_MESSAGE_INFO, "Downloaded " + in_quotes(final_name.get()), true);
    } else {
      g_unlink(transfer->temporary.c_str());
      std::fprintf(stderr, "tavrel: %s\n", moved.message().c_str());
      self->show(GTK_MESSAGE_ERROR,
                 "Downloading " + in_quotes(transfer->name) + " failed: " + moved.message(), false);
    }
  }
  self->forget(transfer);
}

void DownloadNotices::forget(Transfer* transfer) {
  WebKitDownload* download = transfer->download.get();
  g_signal_handlers_disconnect_by_data(download, transfer);
  transfers_.erase(download);
}

void DownloadNotices::show(GtkMessageType type, const std::string& text, bool finished_file) {
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), type);
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  gtk_widget_set_visible(open_button_, finished_file);
  gtk_widget_set_visible(reveal_button_, finished_file);
  if (!finished_file) shown_file_.clear();
  gtk_widget_show(bar_);
}

void DownloadNotices::on_response(GtkInfoBar*, gint response, gpointer data) {
  auto* self = static_cast<DownloadNotices*>(data);
  if (response == GTK_RESPONSE_CLOSE) {
    gtk_widget_hide(self->bar_);
    return;
  }
  if (self->shown_file_.empty()) return;
  const std::string file = self->shown_file_;
  platform::Desktop& desktop = self->shell_.desktop();
  GCharPtr folder(g_path_get_dirname(file.c_str()));
  run_in_background([&desktop, file, folder = std::string(folder.get()), response] {
    auto done = response == kOpen ? desktop.open_default(file)
                                  : desktop.show_items(folder, std::vector<std::string>{file});
    if (!done)
      std::fprintf(stderr, "tavrel: cannot show %s: %s\n", file.c_str(), done.message().c_str());
  });
}

}  // namespace tavrel::shell::gtk
