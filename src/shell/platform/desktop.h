#pragma once
// The user's desktop: default handlers, named programs, the file manager. Safe to call from worker
// threads; implementations do not touch GTK widgets.

#include <string>
#include <vector>

#include "base/result.h"

namespace tavrel::shell::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Start `program` with `argument` as its one argument, never through a shell.
  virtual Result<void> launch(const std::string& program, const std::string& argument) = 0;
  // Hand a URL, or an absolute file path, to the user's default handler for it.
  virtual Result<void> open_default(const std::string& uri_or_path) = 0;
  // Open a directory in the user's file manager (falls back to the default folder handler).
  virtual Result<void> open_folder(const std::string& directory) = 0;
  // Show `items` selected in their folder `folder` (all items are children of it).
  virtual Result<void> show_items(const std::string& folder,
                                  const std::vector<std::string>& items) = 0;
};

}  // namespace tavrel::shell::platform
