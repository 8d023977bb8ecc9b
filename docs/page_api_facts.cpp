// Prints, as JSON, what the reference of the page API (docs/page-api.md) states about the host:
// the commands that the compiled-in policy grants and to whom, what each granted command does
// when the service's page sends it through the real bridge, the opener's URL scope, and the texts
// of refused calls, each obtained by sending the request through the bridge and running it.
//
//   tavrel_page_api_facts > facts.json
// docs/page_api_reference.py renders the reference from this and the page API's sources.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "description/build_description.h"
#include "opener/opener.h"
#include "opener/recording_desktop.h"
#include "shell/app_builder.h"
#include "shell/bridge.h"
#include "shell/families/builtin_families.h"
#include "shell/shell_context.h"
#include "startup/fatal.h"

namespace {

using tavrel::shell::Json;
namespace outcome = tavrel::shell::outcome;

// A refused call that the reference shows: what the page sends, from where, and why it fails.
struct RefusalCase {
  // Copied into the output as the case's label, and named in the error when the call succeeds
  // after all.
  const char* what;
  const char* page;  // the sending document, in the window `main`; null: the service's root
  const char* identifier;
  Json args;
};

// Each case has to fail: facts() throws on one that succeeds, so granting one of these commands
// means changing this list too. The output keeps this order.
std::vector<RefusalCase> refusal_cases() {
  return {
      {"a command that no permission grants",
       nullptr,
       "plugin:window|set_title",
       {{"title", "Roll call"}}},
      {"a granted command from a page of another site", "https://unrelated.example/",
       "plugin:app|name", Json::object()},
      {"a granted command of a family that this host does not have", nullptr, "plugin:tray|new",
       Json::object()},
      {"arguments that are not an object", nullptr, "plugin:app|name", Json::array()},
      {"a window label that names no window",
       nullptr,
       "plugin:window|title",
       {{"label", "settings"}}},
      {"a channel that does not exist", nullptr, "plugin:__channel__|fetch", {{"id", 7}}},
      {"a resource id that the page does not hold",
       nullptr,
       "plugin:resources|close",
       {{"rid", 99}}},
      {"raw pixels that do not fill the image",
       nullptr,
       "plugin:image|new",
       {{"rgba", Json::array({0, 0, 0})}, {"width", 1}, {"height", 1}}},
      {"an event name with other characters",
       nullptr,
       "plugin:event|listen",
       {{"event", "roll call"}, {"handler", 1}}},
      {"a URL outside the opener's scope",
       nullptr,
       "plugin:opener|open_url",
       {{"url", "file:///etc/passwd"}}},
      {"opening a path (not granted)", nullptr, "plugin:opener|open_path", {{"path", "/tmp"}}},
  };
}

// A remote origin is shown by its pattern's text, and any other as "local".
std::string origin_text(const tavrel::policy::OriginKind& origin) {
  if (const auto* remote = std::get_if<tavrel::policy::OriginRemote>(&origin))
    return remote->pattern.text;
  return "local";
}

// Where each granted command's grants admit requests: the windows and the origins.
Json grant_conditions(const std::vector<tavrel::policy::CommandGrant>& grants) {
  // Both lists keep the first-seen order without repeats: two grants for `main`, one local and one
  // remote, give one window and two origins. Which window goes with which origin is not kept.
  Json windows = Json::array();
  Json origins = Json::array();
  for (const auto& grant : grants) {
    for (const auto& window : grant.windows)
      if (std::find(windows.begin(), windows.end(), window.text()) == windows.end())
        windows.push_back(window.text());
    const std::string origin = origin_text(grant.origin);
    if (std::find(origins.begin(), origins.end(), origin) == origins.end())
      origins.push_back(origin);
  }
  return {{"windows", windows}, {"origins", origins}};
}

// The permission of the catalogue that lists the command, as "<family key>:<name>".
std::string permission_of(const tavrel::policy::PermissionCatalog& catalog,
                          const std::string& identifier) {
  // Stops at the first permission that lists the command, so when several do, the catalogue's
  // order decides.
  for (const auto& [family_key, family] : catalog.families) {
    for (const auto& [name, def] : family.permissions) {
      for (const std::string& command : def.commands_allow) {
        // Identifiers carry the family without "core:" (5 characters): the key "core:window" with
        // the command "title" matches "plugin:window|title". The returned text keeps the full key.
        std::string short_key = family_key.starts_with("core:") ? family_key.substr(5) : family_key;
        if ("plugin:" + short_key + "|" + command == identifier) return family_key + ":" + name;
      }
    }
  }
  // An identifier that no permission lists gives an empty string, which facts() puts in the output
  // as it is.
  return {};
}

// Lists and maps recurse down to plain values, which go straight to Json's constructor; a new
// alternative in the variant must convert to Json or get a branch of its own.
Json scope_json(const tavrel::policy::ScopeValue& value) {
  return std::visit(
      [](const auto& held) -> Json {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, tavrel::policy::ScopeValue::List>) {
          Json list = Json::array();
          for (const auto& item : held)
            list.push_back(scope_json(item));
          return list;
        } else if constexpr (std::is_same_v<T, tavrel::policy::ScopeValue::Map>) {
          Json map = Json::object();
          for (const auto& [key, item] : held)
            map[key] = scope_json(item);
          return map;
        } else {
          return Json(held);
        }
      },
      value.value);
}

// The program's description, without page scripts: the facts come from the host's side.
tavrel::description::AppDescription described() {
  auto built = tavrel::description::build_description({});
  if (!built) throw std::runtime_error(built.message());
  return std::move(built).value();
}

// Holds one description, context and bridge for the whole run. send takes a request through to its
// answer, while refusal_before_running stops at the bridge's decision. Members are initialised in
// declaration order: the page address and the context read description_, and the constructor's
// body builds the bridge last, from the key and the families.
class Host {
 public:
  // The task runner calls each task at once on the caller's stack, so none is left waiting for an
  // event loop that this program does not run. send casts the desktop back to RecordingDesktop, so
  // the type made here and that cast must agree.
  Host()
      : description_(described()),
        context_(
            description_, std::make_unique<tavrel::opener::testing::RecordingDesktop>(),
            [](std::function<void()> task) { task(); }, "facts") {
    auto families = tavrel::shell::builtin_families(context_);
    auto opener = tavrel::opener::make_link_opener(true);
    // Replaces any family already held under the opener's name. The opener is used here and for
    // setup before it moves into extensions_, which leaves this pointer null.
    families.insert_or_assign(opener->name(), opener->make_family());
    opener->setup(context_);
    extensions_.push_back(std::move(opener));
    // families is moved in, so further families belong above this line. The log goes to stderr,
    // which keeps stdout for the JSON.
    bridge_ = std::make_unique<tavrel::shell::Bridge>(
        key_, description_.policy, description_.service_address, std::vector<std::string>{},
        std::move(families),
        [](std::string_view line) { std::cerr << "page_api_facts: " << line << "\n"; });
  }

  const tavrel::description::AppDescription& description() const { return description_; }
  const std::string& service_page() const { return service_page_; }

  // Sends one request from `page` in the window `main` and runs what the bridge dispatches:
  // the reply's value, or the text the call fails with.
  tavrel::shell::Reply send(const std::string& page, const std::string& identifier,
                            const Json& args) {
    const Json request = {{"id", 1}, {"cmd", identifier}, {"args", args}};
    // The key passed is the one the bridge was built with. A result that is neither Fail nor
    // Dispatch counts as a dropped request and throws.
    auto decided =
        bridge_->handle(key_.text(), request.dump(), tavrel::shell::Sender{page, "main", "main"});
    // A refusal by the bridge becomes an error reply, the same form as a command's own failure, so
    // facts() handles both alike.
    if (auto* failed = std::get_if<outcome::Fail>(&decided))
      return tavrel::make_error(failed->message);
    auto* dispatch = std::get_if<outcome::Dispatch>(&decided);
    if (!dispatch) throw std::runtime_error("the bridge dropped a request for " + identifier);
    // The responder fills this local through a reference, so the handler must answer before it
    // returns; a value still missing afterwards is an error.
    std::optional<tavrel::shell::Reply> answer;
    dispatch->command->handler(
        context_, std::move(dispatch->invocation),
        tavrel::shell::Responder([&answer](tavrel::shell::Reply reply) { answer = reply; }));
    if (!answer) throw std::runtime_error(identifier + " gave no answer");
    // A refused call leaves the user's programs alone.
    if (!static_cast<tavrel::opener::testing::RecordingDesktop&>(context_.desktop())
             .calls()
             .empty())
      throw std::runtime_error(identifier + " reached the desktop");
    return *answer;
  }

  // Whether the request reaches a command of the host (without running it).
  std::optional<std::string> refusal_before_running(const std::string& identifier) {
    // Empty arguments are enough because the handler is not called, so its own complaints about
    // them cannot appear here.
    const Json request = {{"id", 1}, {"cmd", identifier}, {"args", Json::object()}};
    auto decided = bridge_->handle(key_.text(), request.dump(),
                                   tavrel::shell::Sender{service_page(), "main", "main"});
    if (auto* failed = std::get_if<outcome::Fail>(&decided)) return failed->message;
    if (!std::holds_alternative<outcome::Dispatch>(decided))
      throw std::runtime_error("the bridge dropped a request for " + identifier);
    // The Dispatch goes away unused with `decided`. No value means that the request would have
    // reached a command.
    return std::nullopt;
  }

 private:
  tavrel::description::AppDescription description_;
  // Reads description_, so it must stay declared after it.
  std::string service_page_ = description_.service_address.href();
  tavrel::shell::ShellContext context_;
  // Owns the opener whose family was given to the bridge. Being declared before bridge_, it is
  // destroyed after it.
  std::vector<std::unique_ptr<tavrel::shell::Extension>> extensions_;
  tavrel::shell::BridgeKey key_ = tavrel::shell::BridgeKey::generate();
  std::unique_ptr<tavrel::shell::Bridge> bridge_;
};

Json facts() {
  Host host;
  const auto& policy = *host.description().policy;
  Json granted = Json::array();
  for (const auto& [identifier, grants] : policy.allowed()) {
    Json entry = {{"identifier", identifier},
                  {"permission", permission_of(policy.catalog(), identifier)},
                  {"where", grant_conditions(grants)}};
    // The key "refused" is there only for a command that the policy grants but the bridge still
    // refuses from the service's page, such as one whose family this host does not have.
    if (auto refusal = host.refusal_before_running(identifier)) entry["refused"] = *refusal;
    granted.push_back(std::move(entry));
  }
  Json denied = Json::array();
  for (const auto& [identifier, grants] : policy.denied())
    denied.push_back(identifier);
  Json scopes = Json::object();
  // Allow and deny stay apart as the policy holds them, and a side without entries becomes an
  // empty list.
  for (const auto& [family, scope] : policy.family_scopes()) {
    Json allow = Json::array();
    Json deny = Json::array();
    for (const auto& value : scope.allow)
      allow.push_back(scope_json(value));
    for (const auto& value : scope.deny)
      deny.push_back(scope_json(value));
    scopes[family] = {{"allow", allow}, {"deny", deny}};
  }
  Json refusals = Json::array();
  for (const RefusalCase& refusal : refusal_cases()) {
    const std::string page = refusal.page ? refusal.page : host.service_page();
    const auto reply = host.send(page, refusal.identifier, refusal.args);
    // One success stops the whole run, so the reference cannot show as refused a call that now
    // works.
    if (reply.ok())
      throw std::runtime_error(std::string("expected a refusal for ") + refusal.what + ", got " +
                               reply.value().dump());
    refusals.push_back({{"case", refusal.what},
                        {"page", page},
                        {"identifier", refusal.identifier},
                        {"args", refusal.args},
                        {"text", reply.message()}});
  }
  // The always allowed identifier comes from the shell's constant, not from the policy's lists
  // gathered above.
  return {{"service_address", host.description().service_address.href()},
          {"always_allowed", {std::string(tavrel::shell::kChannelFetchIdentifier)}},
          {"granted", granted},
          {"denied", denied},
          {"scopes", scopes},
          {"refusals", refusals}};
}

}  // namespace

int main() {
  try {
    // facts() finishes before anything is written, so a failure there leaves stdout empty instead
    // of holding half a JSON document.
    std::cout << facts().dump(2) << "\n";
  } catch (const tavrel::startup::FatalError&) {
    return 1;  // already reported
  } catch (const std::exception& error) {
    std::fprintf(stderr, "page_api_facts: %s\n", error.what());
    return 1;
  }
  return 0;
}
