#pragma once
// Whether the web engine can be used: its helper programs are installed where this build was told
// they are, and the library reports a version with everything the shell needs.

namespace tavrel::shell::gtk {

bool engine_available();

}  // namespace tavrel::shell::gtk
