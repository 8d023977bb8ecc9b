#pragma once
// The Windows services of the built-in families: native menus, WIC image decoding and the
// user's folders as the system reports them.

#include "shell/platform/services.h"

namespace tavrel::shell {
class ShellContext;
}

namespace tavrel::shell::win32 {

// On the main thread, which the menus then belong to; the folders are read now.
platform::Services make_services(ShellContext& shell);

}  // namespace tavrel::shell::win32
