#pragma once
// The platform services that the built-in families need, handed by the backend to the core in
// one piece. Every service is a constructor argument, so a backend that lacks one does not
// compile; a null service is refused when the piece is made.

#include <memory>
#include <stdexcept>
#include <utility>

#include "shell/families/image_decoder.h"
#include "shell/families/menu_toolkit.h"
#include "shell/families/path_folders.h"

namespace tavrel::shell::platform {

class Services {
 public:
  Services(std::shared_ptr<MenuToolkit> menus, std::shared_ptr<const ImageDecoder> images,
           path::SystemFolders folders)
      : menus_(std::move(menus)), images_(std::move(images)), folders_(std::move(folders)) {
    if (!menus_ || !images_) throw std::invalid_argument("a platform service is missing");
  }

  // Native menus; main thread only.
  MenuToolkit& menus() const { return *menus_; }
  // Safe to use from any thread.
  const ImageDecoder& images() const { return *images_; }
  const path::SystemFolders& folders() const { return folders_; }

 private:
  std::shared_ptr<MenuToolkit> menus_;
  std::shared_ptr<const ImageDecoder> images_;
  path::SystemFolders folders_;
};

}  // namespace tavrel::shell::platform
