#pragma once
// Whether the system web engine can be used by this user, decided before the first window.

#include <string>

namespace tavrel::shell::win32 {

// The runtime's registration as its maker documents it: the value "pv" under the runtime's
// client key, per machine (both registry views) or per user (both views); a version of
// "0.0.0.0" or an empty one means that it was removed.
bool runtime_registered();

// The web view is hosted by one adapter over the engine's SDK; this build has none (the SDK's
// headers and loader are not available to it), so the engine counts as missing even where the
// runtime is registered.
inline constexpr bool kWebViewAdapterBuilt = false;

inline bool engine_available() {
  return kWebViewAdapterBuilt && runtime_registered();
}

}  // namespace tavrel::shell::win32
