// The scripts a web view injects: order, wrapping, and the bridge key in the relay alone.

#include "shell/page_injection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/page/page_scripts.h"

namespace tavrel::shell {
namespace {

TEST(ReplaceAll, Cases) {
  EXPECT_EQ(replace_all("a-KEY-b-KEY", "KEY", "k"), "a-k-b-k");
  EXPECT_EQ(replace_all("none", "KEY", "k"), "none");
  EXPECT_EQ(replace_all("KEYKEY", "KEY", "KEYKEY"), "KEYKEYKEYKEY");  // no rescanning
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
}

TEST(PageScripts, DescriptionScriptsFirstThenExtensionScripts) {
  const std::vector<std::string_view> described = {page::kPageApiScript, "second();"};
  const std::string extension_source =
      std::string("ext(); // ") + std::string(page::kBridgeKeyPlaceholder);
  const std::vector<PageScript> extension = {
      {extension_source, true, true},
      {"plain();", false, false},
  };
  const auto scripts = page_scripts_for_view(described, extension);
  ASSERT_EQ(scripts.size(), 4u);

  EXPECT_EQ(scripts[0].source, page::kPageApiScript);
  EXPECT_TRUE(scripts[0].main_frame_only);
  EXPECT_EQ(scripts[1].source, "second();");
  // A trailing line comment stays inside the wrapper; nothing is substituted.
  EXPECT_EQ(scripts[2].source, "(function () {\n" + extension_source + "\n})();\n");
  EXPECT_TRUE(scripts[2].main_frame_only);
  EXPECT_EQ(scripts[3].source, "plain();");
  EXPECT_FALSE(scripts[3].main_frame_only);
}

TEST(PageScripts, OnlyTheRelayHoldsTheKey) {
  // The page API runs in the page's own world: it has no place for a key at all.
  EXPECT_EQ(page::kPageApiScript.find(page::kBridgeKeyPlaceholder), std::string_view::npos);
  EXPECT_NE(page::kRelayScript.find(page::kBridgeKeyPlaceholder), std::string_view::npos);

  const std::string key = "0123456789abcdef0123456789abcdef";
  const std::string relay = relay_script("backendPost", key);
  EXPECT_NE(relay.find("= backendPost;"), std::string::npos);
  EXPECT_NE(relay.find("'" + key + "'"), std::string::npos);
  EXPECT_EQ(relay.find(page::kPostToHostPlaceholder), std::string::npos);
  EXPECT_EQ(relay.find(page::kBridgeKeyPlaceholder), std::string::npos);
}

TEST(PageScripts, ThePortableScriptsNameNoEngineMessageApi) {
  // How the relay reaches the host is the backend's to supply.
  for (std::string_view script : {page::kRelayScript, page::kPageApiScript}) {
    EXPECT_EQ(script.find("webkit"), std::string_view::npos);
    EXPECT_EQ(script.find("messageHandlers"), std::string_view::npos);
    EXPECT_EQ(script.find("chrome.webview"), std::string_view::npos);
  }
}

}  // namespace
}  // namespace tavrel::shell
