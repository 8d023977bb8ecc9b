#pragma once
// The scripts a new web view injects at the start of every document, in order.

#include <string>
#include <string_view>
#include <vector>

#include "shell/extension.h"

namespace tavrel::shell {

struct InjectedScript {
  std::string source;
  bool main_frame_only = true;
};

// The description's page scripts in order, then each extension's scripts in registration order
// (wrapped in a function when the extension asks for it). None of them holds the bridge key.
std::vector<InjectedScript> page_scripts_for_view(
    const std::vector<std::string_view>& description_scripts,
    const std::vector<PageScript>& extension_scripts);

// The relay script, holding the run's bridge key. `post_to_host` is the backend's JavaScript
// expression for a function of one text that posts it to the host and returns a promise of the
// host's reply text (rejected for a dropped request); the relay evaluates it once, in its world.
std::string relay_script(std::string_view post_to_host, std::string_view bridge_key);

// Every occurrence of `placeholder` in `text` replaced by `value`.
std::string replace_all(std::string_view text, std::string_view placeholder,
                        std::string_view value);

}  // namespace tavrel::shell
