// Arbitrary bytes through the bridge's decoding, checking and routing, as the relay posts them: a
// key line, the sender's page URL line, then the request. A key line of "@KEY@" stands for the
// run's real bridge key so that inputs get past the key check. Handlers are stubs that must never
// run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "base/url/url.h"
#include "policy/build.h"
#include "shell/bridge.h"

namespace {

using namespace tavrel;

shell::Family stub_family(const std::string& name, std::initializer_list<const char*> commands) {
  shell::Family family(name);
  for (const char* command : commands) {
    family.add(command,
               [](shell::AppContext&, shell::Invocation, shell::Responder) { std::abort(); });
  }
  return family;
}

struct Setup {
  Setup()
      : key(shell::BridgeKey::generate()),
        bridge(key, policy::build_policy(service()).value(), service(), {"tavrel"}, families(),
               [](std::string_view) {}) {}

  static url::Url service() {
    auto parsed = url::parse("https://tavrel.school.example/");
    if (!parsed) std::abort();
    return *parsed;
  }
  static std::map<std::string, shell::Family, std::less<>> families() {
    std::map<std::string, shell::Family, std::less<>> out;
    out.emplace("app", stub_family("app", {"name", "version", "identifier"}));
    out.emplace("window", stub_family("window", {"title", "set_title", "inner_size"}));
    out.emplace("opener", stub_family("opener", {"open_url", "open_path", "reveal_item_in_dir"}));
    out.emplace(std::string(shell::kChannelFamily),
                stub_family(std::string(shell::kChannelFamily), {"fetch"}));
    return out;
  }

  shell::BridgeKey key;
  shell::Bridge bridge;
};

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto envelope = shell::split_relay_envelope(input);
  if (!envelope) return 0;
  const std::string_view key =
      envelope->key == "@KEY@" ? std::string_view(setup.key.text()) : envelope->key;
  const std::string_view window = size % 3 == 0 ? "main" : (size % 3 == 1 ? "other" : "");

  shell::BridgeOutcome out = setup.bridge.handle(key, envelope->request,
                                                 shell::Sender{envelope->page_url, window, "main"});
  if (const auto* drop = std::get_if<shell::outcome::Drop>(&out)) {
    check(!drop->reason.empty());
    check(drop->reason.find(setup.key.text()) == std::string::npos);
    check(key == setup.key.text() || drop->reason == "bridge: request key did not match; dropped");
  } else if (const auto* fail = std::get_if<shell::outcome::Fail>(&out)) {
    check(key == setup.key.text());
    check(!fail->message.empty());
    check(fail->id.is_number());
  } else {
    const auto& dispatch = std::get<shell::outcome::Dispatch>(out);
    check(key == setup.key.text());
    check(dispatch.command != nullptr);
    check(dispatch.invocation.args.is_object());
    // Only the channel fetch runs without grants; everything else was granted to "main".
    if (dispatch.family != shell::kChannelFamily) {
      check(!dispatch.invocation.grants.empty());
      check(window == "main");
    }
  }
  return 0;
}
