#pragma once
// The shell's own command families. Each keeps a reference to the shell's context, which outlives
// them.

#include <map>
#include <string>

#include "shell/command.h"

namespace tavrel::shell {

class ShellContext;

// How this build was packaged, as `plugin:app|bundle_type` reports it: on this platform the
// program is not packaged by the shell itself, so the answer is null.
Family make_app_family(ShellContext& shell);
Family make_event_family(ShellContext& shell);
Family make_window_family(ShellContext& shell);
Family make_webview_family(ShellContext& shell);
// The path, image, resources and menu families find their platform services (the user's folders,
// the image decoder, the menu toolkit) among the context's platform services at each call.
Family make_path_family(ShellContext& shell);
Family make_image_family(ShellContext& shell);
Family make_resources_family(ShellContext& shell);
Family make_menu_family(ShellContext& shell);
// The bridge's internal channel family, through which a page fetches streamed data.
Family make_channel_family(ShellContext& shell);

// Every built-in family, keyed by name. Further built-in families are added here.
std::map<std::string, Family, std::less<>> builtin_families(ShellContext& shell);

}  // namespace tavrel::shell
