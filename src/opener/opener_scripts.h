#pragma once
// The extension's page scripts, embedded at build time from the .js files beside this header.

#include <string_view>

namespace tavrel::opener {

// Watches clicks on links and sends qualifying ones to the host. Registered as the extension's
// page script, to be run inside a function wrapper.
extern const std::string_view kLinkClickScript;
// Defines `opener` on the shell's page API object. Runs after the shell's own page API script.
extern const std::string_view kLinkOpenerApiScript;

}  // namespace tavrel::opener
