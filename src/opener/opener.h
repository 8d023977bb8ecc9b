#pragma once
// The link opener extension: web, mail and phone links and local paths handed to the user's own
// programs, and files shown selected in the file manager.

#include <memory>

#include "shell/extension.h"

namespace tavrel::opener {

// The extension registered under the name `opener`. With `intercept_link_clicks` its page script
// sends qualifying link clicks to the host; without it only the commands exist.
std::unique_ptr<shell::Extension> make_link_opener(bool intercept_link_clicks);

}  // namespace tavrel::opener
