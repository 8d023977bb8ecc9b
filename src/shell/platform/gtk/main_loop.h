#pragma once
// The one way onto the GLib main loop from any thread.

#include <functional>

namespace tavrel::shell::gtk {

// Queues `task` to run once on the main loop. The task is released on the main thread after it
// ran, or when the loop drops it.
void post_to_main_loop(std::function<void()> task);

}  // namespace tavrel::shell::gtk
