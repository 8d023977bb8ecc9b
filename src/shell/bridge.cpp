#include "shell/bridge.h"

#include <iostream>
#include <utility>

#include "policy/classify_origin.h"
#include "policy/recognised_origin.h"
#include "shell/request_limits.h"

namespace tavrel::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

void write_to_stderr(std::string_view line) {
  std::cerr << line << '\n';
}

}  // namespace

std::string not_allowed_message(std::string_view identifier) {
  return "Command " + std::string(identifier) + " not allowed by ACL";
}
std::string family_not_found_message(std::string_view family) {
  return "plugin " + std::string(family) + " not found";
}
std::string command_not_found_message(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::optional<RelayEnvelope> split_relay_envelope(std::string_view posted) {
  const std::size_t key_end = posted.find('\n');
  if (key_end == std::string_view::npos) return std::nullopt;
  const std::size_t url_end = posted.find('\n', key_end + 1);
  if (url_end == std::string_view::npos) return std::nullopt;
  return RelayEnvelope{posted.substr(0, key_end), posted.substr(key_end + 1, url_end - key_end - 1),
                       posted.substr(url_end + 1)};
}

std::vector<std::string_view> split_relay_batch(std::string_view requests) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = requests.find(kRelayBatchSeparator, start);
    out.push_back(requests.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::optional<RelayMessage> split_relay_message(std::string_view posted) {
  RelayMessage message;
  if (!posted.empty() && posted.front() == kRelayBatchMark) {
    const std::size_t token_end = posted.find('\n');
    if (token_end == std::string_view::npos || token_end == 1) return std::nullopt;
    message.batch = true;
    message.document = posted.substr(1, token_end - 1);
    posted.remove_prefix(token_end + 1);
  }
  auto envelope = split_relay_envelope(posted);
  if (!envelope) return std::nullopt;
  message.envelope = *envelope;
  return message;
}

Bridge::Bridge(BridgeKey key, std::shared_ptr<const policy::PermissionPolicy> policy,
               url::Url service_address, std::vector<std::string> internal_schemes,
               std::map<std::string, Family, std::less<>> families, Diagnostics diagnostics)
    : key_(std::move(key)),
      policy_(std::move(policy)),
      service_address_(std::move(service_address)),
      internal_schemes_(std::move(internal_schemes)),
      families_(std::move(families)),
      diagnostics_(diagnostics ? std::move(diagnostics) : Diagnostics(write_to_stderr)) {}

BridgeOutcome Bridge::drop(std::string reason) const {
  diagnostics_(reason);
  return outcome::Drop{std::move(reason)};
}

std::optional<policy::RequestOrigin> Bridge::classify(std::string_view page_url) const {
  auto page = url::parse(page_url);
  if (!page) return std::nullopt;
  return policy::classify_origin(*page, service_address_, internal_schemes_);
}

bool Bridge::recognises_page(std::string_view page_url, std::string_view webview_label) const {
  const auto origin = classify(page_url);
  return origin && policy::recognises_origin(*policy_, *origin, webview_label, webview_label);
}

const std::optional<policy::RequestOrigin>& Bridge::classify(
    const Sender& sender, std::optional<policy::RequestOrigin>& scratch) const {
  if (sender.origins == nullptr) return scratch = classify(sender.page_url);
  if (const auto* cached = sender.origins->find(sender.page_url)) return *cached;
  return sender.origins->store(sender.page_url, classify(sender.page_url));
}

BridgeOutcome Bridge::refuse_unparsed(std::string_view request_text, std::string message,
                                      std::string drop_reason) const {
  if (auto id = leading_request_id(request_text)) {
    return outcome::Fail{std::move(*id), std::move(message)};
  }
  return drop(std::move(drop_reason));
}

BridgeOutcome Bridge::handle(std::string_view key, std::string_view request_text,
                             const Sender& sender) const {
  // The key comes first: nothing of a request from a stranger is looked at, not even its syntax.
  if (!key_.matches(key)) return drop("bridge: request key did not match; dropped");

  // Bounds first, so that nothing is parsed that would freeze the window or nest deeper than the
  // host may recurse.
  if (auto problem = request_text_problem(request_text)) {
    return refuse_unparsed(request_text, *problem,
                           "bridge: " + *problem + "; no leading id to answer; dropped");
  }
  // Parsing without exceptions: a malformed message is a value, not a throw.
  Json request = Json::parse(request_text, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded()) {
    return refuse_unparsed(request_text, "invalid request: the request is not valid JSON",
                           "bridge: request is not valid JSON; dropped");
  }
  if (!request.is_object()) return drop("bridge: request is not a JSON object; dropped");

  auto id = request.find("id");
  if (id == request.end() || !id->is_number()) {
    return drop("bridge: request has no numeric id; dropped");
  }
  Json call_id = std::move(*id);

  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) {
    return outcome::Fail{std::move(call_id), "invalid request: `cmd` must be a string"};
  }
  std::string identifier = std::move(cmd->get_ref<std::string&>());
  if (identifier.size() > kMaxNameBytes) {
    return outcome::Fail{std::move(call_id), "invalid request: " + name_too_long_message("`cmd`")};
  }

  // A sender whose document URL cannot be read has no origin that any grant could match.
  std::optional<policy::RequestOrigin> scratch;
  const std::optional<policy::RequestOrigin>& origin = classify(sender, scratch);
  if (!origin) return outcome::Fail{std::move(call_id), not_allowed_message(identifier)};
  Caller caller{std::string(sender.window_label), std::string(sender.webview_label), *origin};

  const bool is_plugin = std::string_view(identifier).starts_with(kPluginPrefix);
  const bool is_local = std::holds_alternative<policy::RequestLocal>(caller.origin);
  const bool skip_table = identifier == kChannelFetchIdentifier ||
                          (!is_plugin && is_local && !policy_->app_commands_checked());
  std::vector<policy::CommandGrant> grants;
  if (!skip_table) {
    auto found =
        policy_->find_grants(identifier, caller.window_label, caller.webview_label, caller.origin);
    if (!found) return outcome::Fail{std::move(call_id), not_allowed_message(identifier)};
    grants = found->copies();
  }
  auto args = request.find("args");
  return route(std::move(call_id), std::move(identifier), args == request.end() ? nullptr : &*args,
               std::move(caller), std::move(grants));
}

BridgeOutcome Bridge::route(Json id, std::string identifier, Json* args, Caller caller,
                            std::vector<policy::CommandGrant> grants) const {
  const std::string_view text = identifier;
  if (!text.starts_with(kPluginPrefix)) {
    // This program registers no application commands of its own.
    return outcome::Fail{std::move(id), command_not_found_message(text)};
  }
  // "plugin:<family>|<command>": the first piece is the family, the second the command (empty
  // when there is no vertical bar); further pieces play no part.
  std::string_view rest = text.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  const std::string_view family_name = rest.substr(0, bar);
  std::string_view command_name;
  if (bar != std::string_view::npos) {
    command_name = rest.substr(bar + 1);
    command_name = command_name.substr(0, command_name.find('|'));
  }
  auto family = families_.find(family_name);
  if (family == families_.end()) {
    return outcome::Fail{std::move(id), family_not_found_message(family_name)};
  }
  const Family::Command* command = family->second.find(command_name);
  if (command == nullptr)
    return outcome::Fail{std::move(id), command_not_found_message(command_name)};
  // The shape of the arguments matters only to a command that will run.
  if (args == nullptr || !args->is_object()) {
    return outcome::Fail{std::move(id), "invalid request: `args` must be an object"};
  }
  return outcome::Dispatch{std::move(id), std::string(family_name), command,
                           Invocation{std::string(command_name), std::move(*args),
                                      std::move(caller), std::move(grants)}};
}

}  // namespace tavrel::shell
