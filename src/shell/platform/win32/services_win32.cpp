/*
 * Builds the service bundle in one call: the menu toolkit receives the shell, while the decoder is
 * shared and const.
 */
#include "shell/platform/win32/services_win32.h"

#include <memory>

#include "shell/platform/win32/image_wic.h"
#include "shell/platform/win32/menu_toolkit.h"
#include "shell/platform/win32/system_folders.h"

namespace tavrel::shell::win32 {

platform::Services make_services(ShellContext& shell) {
  return platform::Services(make_menu_toolkit(shell), std::make_shared<const WicImageDecoder>(),
                            read_system_folders());
}

}  // namespace tavrel::shell::win32
