// Input: a menu item's shortcut text as a page writes it.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/families/menu_accelerator.h"

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A key name the toolkit looks up: letters, digits and '_' only, never empty.
bool plausible_key(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = tavrel::shell::parse_accelerator(text);
  // Names are case-insensitive: the lower-case text reads the same, or fails the same way.
  const auto lowered = tavrel::shell::parse_accelerator(ascii_lower(text));
  if (parsed.ok() != lowered.ok()) std::abort();
  if (!parsed.ok()) {
    const std::string prefix = "invalid accelerator `" + std::string(text) + "`: ";
    if (!parsed.message().starts_with(prefix) || parsed.message().size() == prefix.size()) {
      std::abort();
    }
    return 0;
  }
  if (!(*parsed == *lowered)) std::abort();
  if (!plausible_key(parsed->key)) std::abort();
  // The last part names the key, so the same key with every modifier in front reads back with
  // the same key and all modifiers set.
  std::string_view written_key = text;
  if (const std::size_t plus = text.rfind('+', text.size() - 2);
      plus != std::string_view::npos && text.size() >= 2) {
    written_key = text.substr(plus + 1);
  }
  const auto full =
      tavrel::shell::parse_accelerator("Ctrl+Shift+Alt+Super+" + std::string(written_key));
  if (!full.ok() || full->key != parsed->key || !full->control || !full->shift || !full->alt ||
      !full->super) {
    std::abort();
  }
  return 0;
}
