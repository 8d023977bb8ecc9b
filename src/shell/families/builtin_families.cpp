#include "shell/families/builtin_families.h"

#include <utility>

namespace tavrel::shell {

std::map<std::string, Family, std::less<>> builtin_families(ShellContext& shell) {
  std::map<std::string, Family, std::less<>> families;
  for (Family family :
       {make_app_family(shell), make_event_family(shell), make_window_family(shell),
        make_webview_family(shell), make_path_family(shell), make_image_family(shell),
        make_resources_family(shell), make_menu_family(shell), make_channel_family(shell)}) {
    std::string name = family.name();
    families.insert_or_assign(std::move(name), std::move(family));
  }
  return families;
}

}  // namespace tavrel::shell
