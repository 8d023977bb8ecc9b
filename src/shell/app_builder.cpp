#include "shell/app_builder.h"

#include <algorithm>
#include <cstddef>

#include "base/system/system.h"
#include "startup/fatal.h"

namespace tavrel::shell {

namespace {
constexpr std::size_t kKeyBytes = 16;
}  // namespace

BridgeKey BridgeKey::generate() {
  std::array<unsigned char, kKeyBytes> bytes{};
  if (system::ErrorCode code = system::fill_random(bytes)) {
    startup::fatal("unable to draw the bridge key from the system's random source: " +
                   system::describe_error(code));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  BridgeKey key;
  key.text_.reserve(kKeyBytes * 2);
  for (unsigned char byte : bytes) {
    key.text_.push_back(kHex[byte >> 4]);
    key.text_.push_back(kHex[byte & 0x0f]);
  }
  return key;
}

bool BridgeKey::matches(std::string_view candidate) const {
  // The length is public (always 32); the content is compared in full so that the time taken
  // does not tell how much of a guess was right.
  if (candidate.size() != text_.size()) return false;
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    difference = difference | static_cast<unsigned char>(text_[i] ^ candidate[i]);
  }
  return difference == 0;
}

AppBuilder::AppBuilder() : key_(BridgeKey::generate()) {}

void AppBuilder::register_extension(std::unique_ptr<Extension> extension) {
  if (!extension) return;
  std::erase_if(extensions_, [&](const std::unique_ptr<Extension>& registered) {
    return registered->name() == extension->name();
  });
  extensions_.push_back(std::move(extension));
}

}  // namespace tavrel::shell
