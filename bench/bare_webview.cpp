// The reference for the shell: a bare GTK + WebKitGTK program, built the naive way (GTK, then the
// engine, then the window and the view, then the load), with the program's hardware-acceleration
// setting.
//   bare_webview roundtrip|flight COUNT: its page makes round trips through a script message
//     handler with reply, answered inside the handler (sequential, or rounds of COUNT at once);
//     prints "bare_webview: <rate> round trips/s".
//   bare_webview load URL: loads URL and runs until it is ended (the start-up benchmark).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern const std::string_view kBarePage;
extern const std::string_view kRoundtripLoop;

namespace {

std::string replaced(std::string text, std::string_view placeholder, std::string_view value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

gboolean on_request(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  // A reply of the shell's shape, so both sides move the same amount of text.
  char* text = jsc_value_to_string(value);
  g_free(text);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value),
                                          "{\"id\":1,\"ok\":true,\"value\":\"0.1.1\"}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

gboolean on_done(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*, gpointer) {
  char* rate = jsc_value_to_string(value);
  std::printf("bare_webview: %.0f round trips/s\n", std::atof(rate));
  std::fflush(stdout);
  g_free(rate);
  gtk_main_quit();
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "roundtrip";
  const std::string operand = argc > 2 ? argv[2] : "5000";
  if (mode != "roundtrip" && mode != "flight" && mode != "load") {
    std::fprintf(stderr, "usage: bare_webview roundtrip|flight COUNT | load URL\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_request),
                   nullptr);
  g_signal_connect(content, "script-message-with-reply-received::done", G_CALLBACK(on_done),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "done", nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                            "settings", settings, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  if (mode == "load") {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), operand.c_str());
  } else {
    const std::string page =
        replaced(replaced(replaced(std::string(kBarePage), "__LOOP__", kRoundtripLoop), "__COUNT__",
                          operand),
                 "__MODE__", mode);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "https://bench.localhost/");
  }
  gtk_widget_show_all(window);
  gtk_main();
  gtk_widget_destroy(window);
  g_object_unref(settings);
  g_object_unref(content);
  return 0;
}
