#pragma once
// The GTK backend's engine check: the web engine's library is new enough, and its helper
// programs are installed where the library expects them.

#include <string>

namespace tavrel::shell::gtk {

// Message handlers with replies in named script worlds, which the page transport needs, arrived
// in 2.40.
inline constexpr unsigned kEngineMinimumMajor = 2;
inline constexpr unsigned kEngineMinimumMinor = 40;

bool engine_version_supported(unsigned major, unsigned minor);

// The helper programs that every web view needs; each must be an executable regular file.
inline constexpr const char* kEngineHelpers[] = {"WebKitWebProcess", "WebKitNetworkProcess"};

bool engine_helpers_present(const std::string& directory);

}  // namespace tavrel::shell::gtk
