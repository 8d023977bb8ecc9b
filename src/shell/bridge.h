#pragma once
// The page-to-host command bridge's decisions, free of any platform: one message from a page goes
// through the key check, origin classification, the permission table and routing, and comes out
// as what the transport must do with it. The bridge itself runs nothing.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/url/url.h"
#include "policy/policy.h"
#include "shell/app_builder.h"
#include "shell/command.h"

namespace tavrel::shell {

// The internal family through which a page fetches the data of a streaming channel, and its one
// command; that command is always allowed by the table.
inline constexpr std::string_view kChannelFamily = "__channel__";
inline constexpr std::string_view kChannelFetchCommand = "fetch";
inline constexpr std::string_view kChannelFetchIdentifier = "plugin:__channel__|fetch";

// What the transport must do with one message.
namespace outcome {
// Send nothing at all back. The bridge has written `reason` to its diagnostics sink.
struct Drop {
  std::string reason;
};
// Fail the page's call `id` with `message`.
struct Fail {
  Json id;
  std::string message;
};
// Run `command` of family `family` with `invocation`, answering the page's call `id`.
struct Dispatch {
  Json id;
  std::string family;
  const Family::Command* command;  // owned by the Bridge; valid as long as it lives
  Invocation invocation;
};
}  // namespace outcome
using BridgeOutcome = std::variant<outcome::Drop, outcome::Fail, outcome::Dispatch>;

// The classification of the last document URL that one webview's requests came from. A document
// sends many requests with the same URL; the answer depends on the URL's text alone, so a request
// whose URL text differs (a new document) is classified afresh. Not thread-safe: one per webview,
// used on the thread its transport runs on.
class SenderOrigins {
 public:
  // The cached answer for `page_url`, or null when the cache holds another URL (or none).
  const std::optional<policy::RequestOrigin>* find(std::string_view page_url) const {
    return filled_ && page_url == page_url_ ? &origin_ : nullptr;
  }
  const std::optional<policy::RequestOrigin>& store(std::string_view page_url,
                                                    std::optional<policy::RequestOrigin> origin) {
    page_url_.assign(page_url);
    origin_ = std::move(origin);
    filled_ = true;
    return origin_;
  }

 private:
  bool filled_ = false;
  std::string page_url_;
  std::optional<policy::RequestOrigin> origin_;  // nullopt: the URL does not parse
};

// Where a request came from, as the transport attests it (never taken from the message).
struct Sender {
  std::string_view page_url;  // the sending document's own URL
  std::string_view window_label;
  std::string_view webview_label;
  SenderOrigins* origins = nullptr;  // the webview's cache of page_url's classification, if any
};

// What the relay posts for one request: the key, the sending document's URL and the request text,
// each of the first two ended by a line break (which neither a key nor a serialised URL holds).
struct RelayEnvelope {
  std::string_view key;
  std::string_view page_url;
  std::string_view request;
};
// The parts of a posted text, or nothing when it lacks either line break.
std::optional<RelayEnvelope> split_relay_envelope(std::string_view posted);

// The relay's calls of one task travel as one message: kRelayBatchMark, the sending document's
// token ended by a line break, then an envelope whose request part is the requests joined by
// kRelayBatchSeparator, which a request the page API writes never holds (JSON escapes control
// characters; the relay sends any text that holds it on its own). The message's reply is the
// replies ready when the batch has been handled, joined by the same separator; each later one is
// handed to the relay on its own, named by the document's token, which no other document has.
inline constexpr char kRelayBatchMark = '\x1e';
inline constexpr char kRelayBatchSeparator = '\x1e';
// The requests of a batch's request part.
std::vector<std::string_view> split_relay_batch(std::string_view requests);

// A posted text taken apart: a lone request's envelope, or a batch's with its document token.
struct RelayMessage {
  bool batch = false;
  std::string_view document;  // a batch's document token; empty for a lone request
  RelayEnvelope envelope;
};
// Nothing when a line break is missing or a batch's token is empty.
std::optional<RelayMessage> split_relay_message(std::string_view posted);

class Bridge {
 public:
  using Diagnostics = std::function<void(std::string_view line)>;

  // `families` is keyed by family name. `internal_schemes` are the custom URI schemes that only
  // the host serves. Diagnostics default to one line each on the standard error stream.
  Bridge(BridgeKey key, std::shared_ptr<const policy::PermissionPolicy> policy,
         url::Url service_address, std::vector<std::string> internal_schemes,
         std::map<std::string, Family, std::less<>> families, Diagnostics diagnostics = {});

  // Decides one request {"id": number, "cmd": string, "args": object} that arrived with `key`.
  // Its text is bounded as shell/request_limits.h says.
  // The key travels beside the request, not in it: only the shell's own relay script holds it.
  BridgeOutcome handle(std::string_view key, std::string_view request, const Sender& sender) const;

  const std::map<std::string, Family, std::less<>>& families() const { return families_; }
  // For the relay script, the one injected script that carries the key.
  const BridgeKey& key() const { return key_; }

  // The origin of the document at `page_url`, or nothing when the URL does not parse. Requests
  // and the engine's permission prompts are both judged by this one classification.
  std::optional<policy::RequestOrigin> classify(std::string_view page_url) const;
  // Whether the policy knows the page at `page_url` in web view `webview_label` at all (a Local
  // page, or a Remote one that a grant names there): host features outside the bridge are
  // offered to such pages only.
  bool recognises_page(std::string_view page_url, std::string_view webview_label) const;

 private:
  BridgeOutcome drop(std::string reason) const;
  const std::optional<policy::RequestOrigin>& classify(
      const Sender& sender, std::optional<policy::RequestOrigin>& scratch) const;
  // A request refused before it was parsed fails with `message` when its id can be read from its
  // start (where the page API writes it), and is dropped with `drop_reason` otherwise.
  BridgeOutcome refuse_unparsed(std::string_view request_text, std::string message,
                                std::string drop_reason) const;
  // `args` is null when the request has none.
  BridgeOutcome route(Json id, std::string identifier, Json* args, Caller caller,
                      std::vector<policy::CommandGrant> grants) const;

  BridgeKey key_;
  std::shared_ptr<const policy::PermissionPolicy> policy_;
  url::Url service_address_;
  std::vector<std::string> internal_schemes_;
  std::map<std::string, Family, std::less<>> families_;
  Diagnostics diagnostics_;
};

// The texts a refused call fails with.
std::string not_allowed_message(std::string_view identifier);
std::string family_not_found_message(std::string_view family);
std::string command_not_found_message(std::string_view command);

}  // namespace tavrel::shell
