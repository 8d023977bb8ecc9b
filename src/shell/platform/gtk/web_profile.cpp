#include "shell/platform/gtk/web_profile.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>

#include "shell/platform/gtk/permissions.h"
#include "shell/platform/gtk/profile_store_check.h"

namespace tavrel::shell::gtk {

namespace {

std::string join_path(const char* base, const std::string& name) {
  GCharPtr joined(g_build_filename(base, name.c_str(), nullptr));
  return joined.get();
}

// A damaged store is read as empty and never written again: it is moved aside, and the engine
// starts a fresh one.
void set_aside_if_damaged(const std::string& store, const char* what) {
  auto set_aside = set_aside_damaged_store(store, std::time(nullptr));
  if (!set_aside) {
    std::fprintf(stderr, "tavrel: %s\n", set_aside.message().c_str());
  } else if (*set_aside) {
    std::fprintf(stderr,
                 "tavrel: the %s %s was damaged (%s); it was moved to %s and a new one "
                 "was started\n",
                 what, store.c_str(), (*set_aside)->reason.c_str(), (*set_aside)->moved_to.c_str());
  }
}

}  // namespace

Result<WebProfile> make_web_profile(const std::string& app_identifier) {
  WebProfile profile;
  profile.folder = join_path(g_get_user_data_dir(), app_identifier);
  const std::string cache = join_path(profile.folder.c_str(), "cache");
  if (g_mkdir_with_parents(profile.folder.c_str(), 0700) != 0) {
    return make_error("cannot create the profile folder " + profile.folder);
  }
  // One folder holds the whole profile, the cache included.
  profile.data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
      webkit_website_data_manager_new("base-data-directory", profile.folder.c_str(),
                                      "base-cache-directory", cache.c_str(), nullptr));
  // Stated rather than left to the default: a certificate error always stops the load.
  webkit_website_data_manager_set_tls_errors_policy(profile.data_manager.get(),
                                                    WEBKIT_TLS_ERRORS_POLICY_FAIL);
  profile.context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(profile.data_manager.get()));

  PermissionStore::attach(profile.context.get(), profile.folder);

  const std::string cookies = join_path(profile.folder.c_str(), "cookies.sqlite");
  set_aside_if_damaged(cookies, "cookie store");
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(profile.data_manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return profile;
}

}  // namespace tavrel::shell::gtk
