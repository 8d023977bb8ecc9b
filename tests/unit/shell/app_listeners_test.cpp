// App-level listeners: ids, removal by event and id, and the end of a document.

#include "shell/app_listeners.h"

#include <gtest/gtest.h>

namespace tavrel::shell {
namespace {

TEST(AppListeners, AddRemoveClear) {
  AppListeners listeners;
  const auto a = listeners.add("main", "ready");
  const auto b = listeners.add("main", "ready");
  const auto c = listeners.add("other", "ready");
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_FALSE(listeners.remove("main", "other-event", a));  // wrong event
  EXPECT_FALSE(listeners.remove("other", "ready", a));       // wrong web view
  EXPECT_TRUE(listeners.remove("main", "ready", a));
  EXPECT_FALSE(listeners.remove("main", "ready", a));
  listeners.clear("main");
  EXPECT_EQ(listeners.count("main"), 0u);
  EXPECT_EQ(listeners.count("other"), 1u);
}

}  // namespace
}  // namespace tavrel::shell
