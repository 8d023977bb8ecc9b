#pragma once
// A host extension: a command family of its own, page scripts, and a setup hook that runs when the
// application initialises.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command.h"

namespace tavrel::shell {

struct PageScript {
  std::string_view source;
  bool main_frame_only = true;
  // Run inside a function wrapper of the shell's own so that the script's names stay local.
  bool wrap_in_function = false;
};

class Extension {
 public:
  virtual ~Extension() = default;
  virtual const std::string& name() const = 0;
  // Scripts the extension registers itself (not the description's pageScripts).
  virtual std::vector<PageScript> page_scripts() const = 0;
  // The extension's command family; its name is the extension's name.
  virtual Family make_family() const = 0;
  // Runs once when the application initialises, on the main thread, before any window exists.
  virtual void setup(AppContext& app) = 0;
};

}  // namespace tavrel::shell
