#pragma once
// Addresses that the web view does not show itself (a mail or phone link the page left alone, a
// request for a new window) leave the program through a handler that an extension installs in
// the application's context at setup (AppContext::set_external_link_handler). The shell knows
// only this interface: which addresses may leave, and how, is the installer's business. Without
// a handler nothing leaves.

#include <functional>
#include <string>

#include "base/result.h"

namespace tavrel::shell {

struct ExternalLinkHandler {
  // Hands `url` to the user's own programs, or fails with the reason it did not. Blocks while the
  // system is asked, so the shell calls it off the main thread.
  std::function<Result<void>(const std::string& url)> open;
};

}  // namespace tavrel::shell
