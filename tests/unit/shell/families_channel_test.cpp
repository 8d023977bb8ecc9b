// The channel family as a page meets it: fetching what a command streamed, the refusals, the end
// of a page, and the bridge letting the fetch through from any page.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/url/url.h"
#include "families_fixture.h"
#include "policy/build.h"
#include "policy/policy.h"
#include "shell/bridge.h"
#include "shell/channel_registry.h"
#include "shell/families/builtin_families.h"

namespace tavrel::shell {
namespace {

// Runs the channel family's fetch command against the shell's own channel registry. A test opens a
// channel for a web view, pushes chunks as a command would, and fetches them through the fixture's
// call helpers, which invoke the handler directly. The last test goes through a real Bridge
// instead, to check that the permission policy does not stand in the way. Channels belong to the
// web view that opened them, so the label given to open, push and fetch decides what is found.
class ChannelFamilyTest : public FamilyFixture {
 protected:
  ChannelFamilyTest() : FamilyFixture(make_channel_family) {}

  ChannelRegistry& channels() { return *shell_.channels(); }

  // An ASSERT returns only from this helper, so the calling test carries on after a failed push,
  // with the failure recorded.
  void push(const std::string& webview, ChannelId id, ChannelChunk chunk) {
    auto pushed = channels().push(webview, id, std::move(chunk));
    ASSERT_TRUE(pushed.ok()) << (pushed.ok() ? "" : pushed.message());
  }
};

TEST_F(ChannelFamilyTest, FetchGivesTheBufferedChunksAndTheEnd) {
  const ChannelId id = channels().open("main");
  push("main", id, Json{{"row", 1}});
  push("main", id, ChannelBytes{0, 128, 255});
  // One fetch returns both chunks in push order, each tagged with its type, so bytes stay distinct
  // from a JSON array of numbers.
  EXPECT_EQ(ok("fetch", {{"id", id}}), (Json{{"chunks",
                                              {{{"type", "json"}, {"value", {{"row", 1}}}},
                                               {{"type", "bytes"}, {"value", {0, 128, 255}}}}},
                                             {"ended", false}}));
  // The first fetch drained the buffer. An open channel with nothing waiting gives an empty list,
  // not an error.
  EXPECT_EQ(ok("fetch", {{"id", id}}), (Json{{"chunks", Json::array()}, {"ended", false}}));

  // A JSON null is a real chunk and must not be taken for "nothing buffered".
  push("main", id, Json(nullptr));
  ASSERT_TRUE(channels().close("main", id).ok());
  // Closing does not discard what is buffered: this fetch delivers the last chunk together with
  // the end.
  EXPECT_EQ(ok("fetch", {{"id", id}}),
            (Json{{"chunks", {{{"type", "json"}, {"value", nullptr}}}}, {"ended", true}}));
  // The fetch that reported the end also removed the channel, so its id is now unknown.
  EXPECT_EQ(failed("fetch", {{"id", id}}), "channel " + std::to_string(id) + " not found");
}

TEST_F(ChannelFamilyTest, FetchRefusesIdsThisWebViewDoesNotOwn) {
  const ChannelId others = channels().open("other");
  push("other", others, Json("not yours"));
  // The first three ids get the same "not found" wording, so a page cannot tell another web view's
  // channel from one that never existed. The other cases fail earlier, while the argument is read.
  const struct {
    const char* name;
    Json id;
    std::string message;
  } cases[] = {
      {"never opened", 424242, "channel 424242 not found"},
      {"beyond the id range", std::uint64_t{1} << 40, "channel 1099511627776 not found"},
      {"another web view's", others, "channel " + std::to_string(others) + " not found"},
      {"missing", nullptr,
       "invalid args `id` for command `fetch`: command fetch missing required key id"},
      {"negative", -1,
       "invalid args `id` for command `fetch`: invalid value: integer `-1`, "
       "expected u64"},
      {"text", "1",
       "invalid args `id` for command `fetch`: invalid type: string \"1\", "
       "expected u64"},
  };
  for (const auto& c : cases) {
    // A null id in the table stands for a call without the key, so it sends an empty object.
    EXPECT_EQ(failed("fetch", c.id.is_null() ? Json::object() : Json{{"id", c.id}}), c.message)
        << c.name;
  }
  // The other web view's channel is untouched by the refused fetch.
  auto read = channels().fetch("other", others);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->chunks.size(), 1u);
  EXPECT_EQ(std::get<Json>(read->chunks[0]), Json("not yours"));
}

TEST_F(ChannelFamilyTest, APageThatGoesAwayTakesItsChannels) {
  const ChannelId mine = channels().open("main");
  const ChannelId others = channels().open("other");
  push("main", mine, Json(1));
  shell_.document_ended("main");
  EXPECT_EQ(failed("fetch", {{"id", mine}}), "channel " + std::to_string(mine) + " not found");
  // A command may still be streaming when its page goes away; its push gets an error and does not
  // bring the channel back.
  auto late = channels().push("main", mine, Json(2));
  EXPECT_FALSE(late.ok());
  // Only the channels of "main" ended; the one opened by "other" is still there and still
  // fetchable.
  EXPECT_EQ(channels().count("other"), 1u);
  EXPECT_EQ(ok("fetch", {{"id", others}}, "other"),
            (Json{{"chunks", Json::array()}, {"ended", false}}));
}

url::Url must_parse(const std::string& text) {
  auto parsed = url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  // EXPECT does not stop the test, so a text that fails to parse yields an empty Url instead of
  // dereferencing a failed result.
  return parsed.ok() ? *parsed : url::Url{};
}

// A remote page on a host that no grant names, in a window that no grant names, fetches its
// channel through the bridge and the installed family. The policy denies the identifier outright,
// so the call could only pass if the table was never asked.
TEST_F(ChannelFamilyTest, TheBridgeLetsAFetchFromAnyPageReachTheFamily) {
  const url::Url service = must_parse("https://tavrel.school.example/");
  policy::PermissionPolicy::GrantMap denied;
  // The entry has an empty grant list and sits in the denied map, the second constructor argument.
  denied.emplace(std::string(kChannelFetchIdentifier), std::vector<policy::CommandGrant>{});
  auto denying = std::make_shared<const policy::PermissionPolicy>(
      policy::PermissionPolicy::GrantMap{}, std::move(denied),
      std::map<std::uint64_t, policy::AccessScope>{}, policy::PermissionPolicy::ScopeMap{},
      /*app_commands_checked=*/true, policy::PermissionCatalog{});
  // Proves the premise first: asked directly, this policy gives no grant for the fetch, so a
  // dispatch below cannot come from the policy.
  ASSERT_FALSE(denying
                   ->find_grants(kChannelFetchIdentifier, "settings", "settings",
                                 policy::RequestRemote{must_parse("https://unrelated.example/")})
                   .has_value());

  const std::string page = "https://unrelated.example/some/page";
  // Runs once with the denying policy and once with the one built for the service. The loop
  // variable shares its name with the namespace, but a name before `::` still finds the namespace.
  for (auto policy : {denying, policy::build_policy(service).value()}) {
    const ChannelId id = channels().open("settings");
    push("settings", id, Json("streamed"));
    ASSERT_TRUE(channels().close("settings", id).ok());

    const BridgeKey key = BridgeKey::generate();
    // Any line the bridge logs counts as a failure, so the fetch has to pass without a complaint.
    Bridge bridge(key, policy, service, {"tavrel"}, builtin_families(shell_),
                  [](std::string_view line) { ADD_FAILURE() << line; });
    const std::string message =
        Json{{"cmd", kChannelFetchIdentifier}, {"args", {{"id", id}}}, {"id", 9}}.dump();
    BridgeOutcome outcome =
        bridge.handle(key.text(), message, Sender{page, "settings", "settings"});
    // Gives null for any other outcome, such as a refusal; the assertion then prints which
    // alternative it was.
    auto* dispatch = std::get_if<outcome::Dispatch>(&outcome);
    ASSERT_NE(dispatch, nullptr) << "outcome " << outcome.index();
    EXPECT_EQ(dispatch->family, kChannelFamily);
    // The call was let through without any grant attached, even though its caller is remote.
    EXPECT_TRUE(dispatch->invocation.grants.empty());
    ASSERT_TRUE(std::holds_alternative<policy::RequestRemote>(dispatch->invocation.caller.origin));

    std::optional<Reply> answer;
    // The responder captures the local `answer` by reference, so the handler has to reply before
    // this loop pass ends; the next assertion checks that it already has.
    dispatch->command->handler(shell_, std::move(dispatch->invocation),
                               Responder([&](Reply reply) { answer = std::move(reply); }));
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->ok()) << answer->message();
    EXPECT_EQ(answer->value(),
              (Json{{"chunks", {{{"type", "json"}, {"value", "streamed"}}}}, {"ended", true}}));
  }
}

}  // namespace
}  // namespace tavrel::shell
