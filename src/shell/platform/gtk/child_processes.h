#pragma once
// Whether the process still has children: the web engine's helper processes, at exit.

namespace tavrel::shell::gtk {

bool has_child_processes();

}  // namespace tavrel::shell::gtk
