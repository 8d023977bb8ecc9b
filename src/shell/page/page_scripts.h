#pragma once
// The shell's page scripts, embedded at build time from page_api.js and relay.js.

#include <string_view>

namespace tavrel::shell::page {

// Installs window.__TAVREL__ in the page's own world. Holds no key: whatever it knows, the page's
// own scripts can learn.
extern const std::string_view kPageApiScript;
// Runs in the shell's isolated world and forwards requests to the host. Holds
// kPostToHostPlaceholder, replaced with the backend's function that posts a text to the host, and
// kBridgeKeyPlaceholder, replaced with the run's key when the shell creates a web view.
extern const std::string_view kRelayScript;

inline constexpr std::string_view kBridgeKeyPlaceholder = "__TAVREL_BRIDGE_KEY__";
inline constexpr std::string_view kPostToHostPlaceholder = "__TAVREL_POST_TO_HOST__";

}  // namespace tavrel::shell::page
