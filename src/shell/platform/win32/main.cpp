// The Windows program's entry point, of the graphical subsystem. It reads no argument, file,
// registry value or variable of its own: everything it needs is compiled in.

#include <windows.h>

#include "shell/platform/win32/run.h"
#include "startup/startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  tavrel::startup::StartupHooks hooks;
  hooks.run_shell = &tavrel::shell::win32::run;
  return tavrel::startup::run_startup(hooks);
}
