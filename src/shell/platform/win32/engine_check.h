#pragma once
// Whether the system web engine can be used by this user, decided before the first window.

#include <string>

namespace tavrel::shell::win32 {

// The runtime's registration as its maker documents it: the value "pv" under the runtime's
// client key, per machine (both registry views) or per user (both views); a version of
// "0.0.0.0" or an empty one means that it was removed.
bool runtime_registered();

}  // namespace tavrel::shell::win32
