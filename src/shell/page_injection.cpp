#include "shell/page_injection.h"

#include "shell/page/page_scripts.h"

namespace tavrel::shell {

std::string replace_all(std::string_view text, std::string_view placeholder,
                        std::string_view value) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    std::size_t at = placeholder.empty() ? std::string_view::npos : text.find(placeholder, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(value);
    start = at + placeholder.size();
  }
  out.append(text.substr(start));
  return out;
}

std::vector<InjectedScript> page_scripts_for_view(
    const std::vector<std::string_view>& description_scripts,
    const std::vector<PageScript>& extension_scripts) {
  std::vector<InjectedScript> scripts;
  for (std::string_view source : description_scripts)
    scripts.push_back({std::string(source), true});
  for (const PageScript& script : extension_scripts) {
    std::string source(script.source);
    // The newline before the closing brace ends a trailing line comment in the script.
    if (script.wrap_in_function) source = "(function () {\n" + source + "\n})();\n";
    scripts.push_back({std::move(source), script.main_frame_only});
  }
  return scripts;
}

std::string relay_script(std::string_view post_to_host, std::string_view bridge_key) {
  return replace_all(replace_all(page::kRelayScript, page::kPostToHostPlaceholder, post_to_host),
                     page::kBridgeKeyPlaceholder, bridge_key);
}

}  // namespace tavrel::shell
