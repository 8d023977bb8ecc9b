#pragma once
// The application builder: the ordered, name-unique list of host extensions and the per-run
// bridge key.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/extension.h"

namespace tavrel::shell {

// 16 bytes from the system's random source, made when the builder is created.
class BridgeKey {
 public:
  static BridgeKey generate();  // aborts the start-up (fatal) only if the system has no randomness
  // The text form handed to injected scripts: 32 lower-case hex digits.
  const std::string& text() const { return text_; }
  // Constant-time comparison with a key text a request carried.
  bool matches(std::string_view candidate) const;

 private:
  std::string text_;
};

class AppBuilder {
 public:
  AppBuilder();  // draws the bridge key
  // Adds an extension; one already registered under the same name is removed first, so the new
  // one ends up last.
  void register_extension(std::unique_ptr<Extension> extension);
  const std::vector<std::unique_ptr<Extension>>& extensions() const { return extensions_; }
  std::vector<std::unique_ptr<Extension>> take_extensions() { return std::move(extensions_); }
  const BridgeKey& bridge_key() const { return key_; }

 private:
  BridgeKey key_;
  std::vector<std::unique_ptr<Extension>> extensions_;
};

}  // namespace tavrel::shell
