// The program's entry point. It reads no argument, file or variable of its own: everything it
// needs is compiled in.

#include "shell/shell.h"
#include "startup/startup.h"

int main() {
  tavrel::startup::StartupHooks hooks;
  hooks.run_shell = &tavrel::shell::run;
  return tavrel::startup::run_startup(hooks);
}
