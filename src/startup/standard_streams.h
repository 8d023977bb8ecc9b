#pragma once
// Makes sure descriptors 0, 1 and 2 are open before the program opens anything of its own.

namespace tavrel::startup {

// A process started without a standard stream would otherwise hand that descriptor number to the
// next file or socket it opens, and reports meant for the standard error stream would be written
// into it. Each closed one is opened on /dev/null, so such text is simply dropped.
void ensure_standard_streams();

}  // namespace tavrel::startup
