#pragma once
// Whether the web engine's helper programs are installed where this build expects them.

#include <string>

namespace tavrel::shell {

// The helper programs that every web view needs; each must be an executable regular file.
inline constexpr const char* kEngineHelpers[] = {"WebKitWebProcess", "WebKitNetworkProcess"};

bool engine_helpers_present(const std::string& directory);

}  // namespace tavrel::shell
