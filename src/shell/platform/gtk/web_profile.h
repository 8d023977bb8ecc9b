#pragma once
// The web engine's persistent profile and the one web context that every web view shares.

#include <webkit2/webkit2.h>

#include <string>

#include "base/result.h"
#include "shell/platform/gtk/gobject_ptr.h"

namespace tavrel::shell::gtk {

struct WebProfile {
  std::string folder;  // everything the engine keeps lives under this folder
  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  GObjectPtr<WebKitWebContext> context;
};

// The profile folder is the user's data folder joined with `app_identifier`; cookies and storage
// persist there between runs.
Result<WebProfile> make_web_profile(const std::string& app_identifier);

}  // namespace tavrel::shell::gtk
