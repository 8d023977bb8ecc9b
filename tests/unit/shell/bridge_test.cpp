// The bridge's decisions for messages from pages: key, origin, table, routing and the shape of the
// arguments, in that order.

#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/url/url.h"
#include "policy/build.h"
#include "shell/request_limits.h"

namespace tavrel::shell {
namespace {

constexpr const char* kService = "https://tavrel.school.example/";

url::Url must_parse(const std::string& text) {
  auto parsed = url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : url::Url{};
}

// Stub families: the bridge only routes, so a handler that runs is a fault.
Family stub_family(const std::string& name, const std::vector<std::string>& commands,
                   std::shared_ptr<int> runs) {
  Family family(name);
  for (const std::string& command : commands) {
    family.add(command, [runs](AppContext&, Invocation, Responder) { ++*runs; });
  }
  return family;
}

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : key_(BridgeKey::generate()),
        runs_(std::make_shared<int>(0)),
        bridge_(key_, policy::build_policy(must_parse(kService)).value(), must_parse(kService),
                {"tavrel"}, make_families(runs_),
                [this](std::string_view line) { diagnostics_.emplace_back(line); }) {}

  static std::map<std::string, Family, std::less<>> make_families(std::shared_ptr<int> runs) {
    std::map<std::string, Family, std::less<>> families;
    auto put = [&](const std::string& name, const std::vector<std::string>& commands) {
      families.emplace(name, stub_family(name, commands, runs));
    };
    put("app", {"name", "version", "identifier"});
    put("window", {"title", "set_title", "inner_size"});  // no "theme": granted but unknown
    put("opener", {"open_url", "open_path", "reveal_item_in_dir"});
    put(std::string(kChannelFamily), {std::string(kChannelFetchCommand)});
    return families;
  }

  std::string message(const std::string& cmd, Json args = Json::object(), Json id = 1) const {
    return Json{{"cmd", cmd}, {"args", std::move(args)}, {"id", id}}.dump();
  }

  // With the run's key, as the relay sends every request.
  BridgeOutcome send(const std::string& text, const std::string& page = kService,
                     const std::string& window = "main",
                     const std::string& webview = "main") const {
    return bridge_.handle(key_.text(), text, Sender{page, window, webview});
  }

  BridgeKey key_;
  std::shared_ptr<int> runs_;
  std::vector<std::string> diagnostics_;
  Bridge bridge_;
};

enum class Kind { Fail, Dispatch };

struct BridgeCase {
  const char* name;
  const char* cmd;
  const char* page;
  const char* window;
  Kind kind;
  // Fail: the message text. Dispatch: "<family>|<command>".
  std::string expected;
  std::size_t grants = 0;
};

class BridgeCaseTest : public BridgeTest, public ::testing::WithParamInterface<BridgeCase> {};

TEST_P(BridgeCaseTest, DecidesAsExpected) {
  const BridgeCase& c = GetParam();
  BridgeOutcome out = send(message(c.cmd, Json::object(), 42), c.page, c.window, c.window);
  if (c.kind == Kind::Fail) {
    const auto* fail = std::get_if<outcome::Fail>(&out);
    ASSERT_NE(fail, nullptr) << "outcome index " << out.index();
    EXPECT_EQ(fail->message, c.expected);
    EXPECT_EQ(fail->id, Json(42));
  } else {
    const auto* dispatch = std::get_if<outcome::Dispatch>(&out);
    ASSERT_NE(dispatch, nullptr) << "outcome index " << out.index();
    EXPECT_EQ(dispatch->family + "|" + dispatch->invocation.command, c.expected);
    EXPECT_EQ(dispatch->invocation.grants.size(), c.grants);
    EXPECT_EQ(dispatch->id, Json(42));
    EXPECT_NE(dispatch->command, nullptr);
  }
  EXPECT_EQ(*runs_, 0);
  EXPECT_TRUE(diagnostics_.empty());
}

constexpr const char* kSibling = "https://other.school.example/roll/today?x=1";
constexpr const char* kSiblingHttp = "http://other.school.example/roll/today";
constexpr const char* kUnrelated = "https://unrelated.example/";

INSTANTIATE_TEST_SUITE_P(
    Requests, BridgeCaseTest,
    ::testing::Values(
        BridgeCase{"LocalTitle", "plugin:window|title", kService, "main", Kind::Dispatch,
                   "window|title", 1},
        BridgeCase{"LocalSetTitle", "plugin:window|set_title", kService, "main", Kind::Fail,
                   "Command plugin:window|set_title not allowed by ACL"},
        BridgeCase{"LocalOpenPath", "plugin:opener|open_path", kService, "main", Kind::Fail,
                   "Command plugin:opener|open_path not allowed by ACL"},
        BridgeCase{"LocalOpenUrl", "plugin:opener|open_url", kService, "main", Kind::Dispatch,
                   "opener|open_url", 2},
        BridgeCase{"SiblingHttpsOpenUrl", "plugin:opener|open_url", kSibling, "main",
                   Kind::Dispatch, "opener|open_url", 2},
        BridgeCase{"SiblingHttpsTitle", "plugin:window|title", kSibling, "main", Kind::Dispatch,
                   "window|title", 1},
        BridgeCase{"SiblingHttp", "plugin:window|title", kSiblingHttp, "main", Kind::Fail,
                   "Command plugin:window|title not allowed by ACL"},
        BridgeCase{"Unrelated", "plugin:app|version", kUnrelated, "main", Kind::Fail,
                   "Command plugin:app|version not allowed by ACL"},
        BridgeCase{"LoopbackLocalhostIsNotLocal", "plugin:app|version", "http://tavrel.localhost/",
                   "main", Kind::Fail, "Command plugin:app|version not allowed by ACL"},
        BridgeCase{"InternalSchemeIsLocal", "plugin:app|version", "tavrel://localhost/", "main",
                   Kind::Dispatch, "app|version", 1},
        BridgeCase{"TrayNotInstalled", "plugin:tray|new", kService, "main", Kind::Fail,
                   "plugin tray not found"},
        BridgeCase{"GrantedButUnknownToFamily", "plugin:window|theme", kService, "main", Kind::Fail,
                   "Command theme not found"},
        BridgeCase{"BareFromLocal", "version", kService, "main", Kind::Fail,
                   "Command version not found"},
        BridgeCase{"BareFromRemote", "version", kSibling, "main", Kind::Fail,
                   "Command version not allowed by ACL"},
        BridgeCase{"BareFromLocalOtherWindow", "version", kService, "settings", Kind::Fail,
                   "Command version not found"},
        BridgeCase{"OtherWindowLocal", "plugin:window|title", kService, "settings", Kind::Fail,
                   "Command plugin:window|title not allowed by ACL"},
        BridgeCase{"OtherWindowRemote", "plugin:opener|open_url", kSibling, "settings", Kind::Fail,
                   "Command plugin:opener|open_url not allowed by ACL"},
        BridgeCase{"ChannelFetchLocal", "plugin:__channel__|fetch", kService, "main",
                   Kind::Dispatch, "__channel__|fetch", 0},
        BridgeCase{"ChannelFetchUnrelatedOtherWindow", "plugin:__channel__|fetch", kUnrelated,
                   "settings", Kind::Dispatch, "__channel__|fetch", 0},
        BridgeCase{"ChannelOtherCommandIsChecked", "plugin:__channel__|open", kService, "main",
                   Kind::Fail, "Command plugin:__channel__|open not allowed by ACL"},
        BridgeCase{"CaseOfCommand", "plugin:window|Title", kService, "main", Kind::Fail,
                   "Command plugin:window|Title not allowed by ACL"},
        BridgeCase{"CaseOfFamily", "plugin:Window|title", kService, "main", Kind::Fail,
                   "Command plugin:Window|title not allowed by ACL"},
        BridgeCase{"CaseOfPrefix", "PLUGIN:window|title", kService, "main", Kind::Fail,
                   "Command PLUGIN:window|title not found"},
        BridgeCase{"PrefixOnly", "plugin:", kService, "main", Kind::Fail,
                   "Command plugin: not allowed by ACL"},
        BridgeCase{"EmptyFromRemote", "", kSibling, "main", Kind::Fail,
                   "Command  not allowed by ACL"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, DispatchCarriesArgumentsCallerAndGrants) {
  const Json args = {{"url", "https://example.org/"}, {"with", nullptr}};
  BridgeOutcome out =
      send(message("plugin:opener|open_url", args, 7.5), kSibling, "main", "main-view");
  auto* dispatch = std::get_if<outcome::Dispatch>(&out);
  ASSERT_NE(dispatch, nullptr);
  EXPECT_EQ(dispatch->id, Json(7.5));
  EXPECT_EQ(dispatch->invocation.args, args);
  EXPECT_EQ(dispatch->invocation.caller.window_label, "main");
  EXPECT_EQ(dispatch->invocation.caller.webview_label, "main-view");
  const auto* remote = std::get_if<policy::RequestRemote>(&dispatch->invocation.caller.origin);
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->url.href(), kSibling);
  for (const policy::CommandGrant& grant : dispatch->invocation.grants) {
    const auto* condition = std::get_if<policy::OriginRemote>(&grant.origin);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->pattern.text, "https://*.school.example");
  }
  EXPECT_EQ(dispatch->command, bridge_.families().at("opener").find("open_url"));
}

TEST_F(BridgeTest, LocalOpenUrlGetsTwoLocalGrants) {
  BridgeOutcome out = send(message("plugin:opener|open_url", {{"url", "mailto:a@b.example"}}));
  auto* dispatch = std::get_if<outcome::Dispatch>(&out);
  ASSERT_NE(dispatch, nullptr);
  ASSERT_EQ(dispatch->invocation.grants.size(), 2u);
  for (const policy::CommandGrant& grant : dispatch->invocation.grants) {
    EXPECT_TRUE(std::holds_alternative<policy::OriginLocal>(grant.origin));
  }
  EXPECT_TRUE(std::holds_alternative<policy::RequestLocal>(dispatch->invocation.caller.origin));
}

// One webview's cache of its sender's origin, across documents: each request must be judged by
// the URL of the document that sent it, never by an earlier document's.
TEST_F(BridgeTest, CachedSenderOriginFollowsEachNewDocument) {
  struct Step {
    const char* page;
    bool granted;
    bool local;
  };
  const std::vector<Step> steps = {
      {kService, true, true},
      {kService, true, true},
      {"https://other.school.example/roll", true, false},
      {"https://unrelated.example/", false, false},
      {"https://unrelated.example/", false, false},
      {kService, true, true},
      {"not a url", false, false},
      {"http://tavrel.school.example/", false, false},
      {"https://tavrel.school.example/classes/7", true, true},
  };
  SenderOrigins origins;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.page);
    BridgeOutcome out = bridge_.handle(key_.text(), message("plugin:window|title"),
                                       Sender{step.page, "main", "main", &origins});
    const auto* dispatch = std::get_if<outcome::Dispatch>(&out);
    ASSERT_EQ(dispatch != nullptr, step.granted);
    if (!dispatch) {
      EXPECT_EQ(std::get<outcome::Fail>(out).message, not_allowed_message("plugin:window|title"));
      continue;
    }
    EXPECT_EQ(std::holds_alternative<policy::RequestLocal>(dispatch->invocation.caller.origin),
              step.local);
    if (const auto* remote =
            std::get_if<policy::RequestRemote>(&dispatch->invocation.caller.origin)) {
      EXPECT_EQ(remote->url.href(), step.page);
    }
  }
}

constexpr const char* kKeyMismatch = "bridge: request key did not match; dropped";

TEST_F(BridgeTest, WrongKeyIsDroppedWithOneLineThatHidesTheKey) {
  const BridgeKey earlier_start = BridgeKey::generate();
  ASSERT_NE(earlier_start.text(), key_.text());
  const std::string title = message("plugin:window|title");
  // A key in the request itself counts for nothing: only the one beside it is checked.
  const std::string claiming = Json{
      {"key", key_.text()},
      {"cmd", "plugin:window|title"},
      {"args", Json::object()},
      {"id", 1}}.dump();
  struct Case {
    std::string key;
    std::string request;
  };
  const std::vector<Case> cases = {
      {earlier_start.text(), title},
      {key_.text().substr(1), title},
      {key_.text() + "0", title},
      {"", title},
      {std::string(key_.text().size(), '0'), title},
      {"", claiming},
      {earlier_start.text(), claiming},
      // The key is checked before the rest of a stranger's request is looked at.
      {"nope", Json{{"cmd", 5}, {"args", "x"}}.dump()},
      {"nope", "not json"},
  };
  for (const Case& c : cases) {
    diagnostics_.clear();
    BridgeOutcome out = bridge_.handle(c.key, c.request, Sender{kService, "main", "main"});
    const auto* drop = std::get_if<outcome::Drop>(&out);
    ASSERT_NE(drop, nullptr) << c.key << " " << c.request;
    EXPECT_EQ(drop->reason, kKeyMismatch);
    ASSERT_EQ(diagnostics_, std::vector<std::string>{kKeyMismatch}) << c.key;
  }
  EXPECT_EQ(*runs_, 0);
}

TEST_F(BridgeTest, DropsMessagesWithoutAnIdToAnswer) {
  struct Case {
    std::string text;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"", "bridge: request is not valid JSON; dropped"},
      {"{\"cmd\": ", "bridge: request is not valid JSON; dropped"},
      {"\xff\xfe", "bridge: request is not valid JSON; dropped"},
      {"[1, 2]", "bridge: request is not a JSON object; dropped"},
      {"\"text\"", "bridge: request is not a JSON object; dropped"},
      {Json{{"cmd", "plugin:window|title"}, {"args", Json::object()}}.dump(),
       "bridge: request has no numeric id; dropped"},
      {Json{{"cmd", "plugin:window|title"}, {"args", Json::object()}, {"id", "1"}}.dump(),
       "bridge: request has no numeric id; dropped"},
  };
  for (const Case& c : cases) {
    diagnostics_.clear();
    BridgeOutcome out = send(c.text);
    const auto* drop = std::get_if<outcome::Drop>(&out);
    ASSERT_NE(drop, nullptr) << c.text;
    EXPECT_EQ(drop->reason, c.line);
    EXPECT_EQ(diagnostics_, std::vector<std::string>{c.line});
  }
}

// Requests past a bound, or that cannot be parsed, fail with a clear error when their id can be
// read from where the page API writes it (first), and are dropped otherwise.
TEST_F(BridgeTest, RequestsPastTheBoundsOrUnreadableFailTheirCall) {
  const auto nested = [](std::size_t levels, const std::string& inner) {
    return std::string(levels, '[') + inner + std::string(levels, ']');
  };
  const auto request = [](const std::string& cmd, const std::string& args_text) {
    return "{\"id\": 9, \"cmd\": \"" + cmd + "\", \"args\": " + args_text + "}";
  };
  const std::string deep_message =
      "invalid request: arrays and objects nest more than 128 levels deep";
  const std::string lone_d800 =
      "invalid request: a string holds the lone surrogate \\ud800, which has no UTF-8 form";
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"DeepArgument", request("plugin:app|name", "{\"x\": " + nested(48000, "1") + "}"),
       deep_message},
      {"OneLevelTooDeep", request("plugin:app|name", "{\"x\": " + nested(127, "") + "}"),
       deep_message},
      {"DeepAndUnbalanced", "{\"id\":9," + std::string(200000, '{'), deep_message},
      {"TooLarge",
       request("plugin:app|name", "{\"x\": \"" + std::string(kMaxRequestBytes, 'a') + "\"}"),
       "invalid request: the request holds " + std::to_string(kMaxRequestBytes + 54) +
           " bytes, more than the 33554432 a request may hold"},
      {"LoneSurrogateInArgument", request("plugin:app|name", "{\"x\": \"a\\ud800b\"}"), lone_d800},
      {"LoneSurrogateInKey", request("plugin:app|name", "{\"\\uD800\": 1}"), lone_d800},
      {"LoneSurrogateInIdentifier", request("plugin:app|\\ud800", "{}"), lone_d800},
      {"LoneSurrogateAtTheEnd", request("plugin:app|name", "{\"x\": \"\\ud800\"}"), lone_d800},
      {"LowSurrogateAlone", request("plugin:app|name", "{\"x\": \"\\udc00\\ud800\"}"),
       "invalid request: a string holds the lone surrogate \\udc00, which has no UTF-8 form"},
      {"HighSurrogateBeforeAnotherHigh",
       request("plugin:app|name", "{\"x\": \"\\ud800\\ud800\\udc00\"}"), lone_d800},
      {"NotJson", "{\"id\": 9, \"cmd\": ", "invalid request: the request is not valid JSON"},
      {"CmdTooLong", request("plugin:app|" + std::string(250, 'n'), "{}"),
       "invalid request: `cmd` is longer than 256 bytes"},
  };
  for (const Case& c : cases) {
    diagnostics_.clear();
    BridgeOutcome out = send(c.text);
    const auto* fail = std::get_if<outcome::Fail>(&out);
    ASSERT_NE(fail, nullptr) << c.name << ": outcome index " << out.index();
    EXPECT_EQ(fail->id, Json(9)) << c.name;
    EXPECT_EQ(fail->message, c.message) << c.name;
    EXPECT_TRUE(diagnostics_.empty()) << c.name;
  }
  EXPECT_EQ(*runs_, 0);

  // Without a leading id there is nobody to answer.
  BridgeOutcome out =
      send("{\"cmd\": \"plugin:app|name\", \"id\": 9, \"args\": {\"x\": \"\\ud800\"}}");
  const auto* drop = std::get_if<outcome::Drop>(&out);
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(drop->reason, "bridge: " + lone_d800 + "; no leading id to answer; dropped");
}

// What stays within the bounds, or only looks like a surrogate escape, goes on as before.
TEST_F(BridgeTest, RequestsWithinTheBoundsAreDecidedAsBefore) {
  const std::vector<std::string> args = {
      "{\"x\": " + std::string(126, '[') + std::string(126, ']') + "}",
      "{\"x\": \"\\ud83d\\ude00 \\uD83D\\uDE00 \\\\ud800 [[[[\"}",
      "{\"x\": \"" + std::string(1000000, '{') + "\"}",
      "{\"event\": \"" + std::string(256, 'e') + "\"}",
  };
  for (const std::string& text : args) {
    BridgeOutcome out =
        send("{\"id\": 4, \"cmd\": \"plugin:window|title\", \"args\": " + text + "}");
    const auto* dispatch = std::get_if<outcome::Dispatch>(&out);
    ASSERT_NE(dispatch, nullptr) << text.substr(0, 80) << ": outcome index " << out.index();
    EXPECT_EQ(dispatch->invocation.args, Json::parse(text));
  }
  // The longest identifier is looked up as any other.
  const std::string longest = "plugin:window|" + std::string(242, 't');
  BridgeOutcome out = send(message(longest, Json::object(), 4));
  const auto* fail = std::get_if<outcome::Fail>(&out);
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(fail->message, not_allowed_message(longest));
  EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(BridgeTest, RequestWithoutACommandStringFailsThatCall) {
  for (const Json& request : {Json{{"args", Json::object()}, {"id", 3}},
                              Json{{"cmd", 1}, {"args", Json::object()}, {"id", 3}},
                              Json{{"cmd", nullptr}, {"args", {1}}, {"id", 3}}}) {
    BridgeOutcome out = send(request.dump());
    const auto* fail = std::get_if<outcome::Fail>(&out);
    ASSERT_NE(fail, nullptr) << request.dump();
    EXPECT_EQ(fail->message, "invalid request: `cmd` must be a string");
    EXPECT_EQ(fail->id, Json(3));
  }
  EXPECT_TRUE(diagnostics_.empty());
}

// The table and routing decide before the arguments are looked at: a refused or unroutable call
// fails as such whatever its arguments, and only a call that would run needs an object.
TEST_F(BridgeTest, ArgumentShapeIsCheckedAfterTableAndRouting) {
  constexpr const char* kNotObject = "invalid request: `args` must be an object";
  struct Case {
    const char* cmd;
    const char* page;
    std::string expected;  // for arguments that are not an object
  };
  const std::vector<Case> cases = {
      {"plugin:window|set_title", kService, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:opener|open_path", kService, "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:window|title", kUnrelated, "Command plugin:window|title not allowed by ACL"},
      {"version", kSibling, "Command version not allowed by ACL"},
      {"plugin:tray|new", kService, "plugin tray not found"},
      {"plugin:window|theme", kService, "Command theme not found"},
      {"version", kService, "Command version not found"},
      {"plugin:window|title", kService, kNotObject},
      {"plugin:opener|open_url", kSibling, kNotObject},
      {"plugin:__channel__|fetch", kUnrelated, kNotObject},
  };
  // Absent, then each kind of JSON value that is not an object.
  const std::vector<std::optional<Json>> shapes = {
      std::nullopt, Json(nullptr), Json::array({1, 2}), Json("x"), Json(7), Json(true),
  };
  for (const Case& c : cases) {
    for (const auto& shape : shapes) {
      Json request = {{"cmd", c.cmd}, {"id", 3}};
      if (shape) request["args"] = *shape;
      BridgeOutcome out = send(request.dump(), c.page);
      const auto* fail = std::get_if<outcome::Fail>(&out);
      ASSERT_NE(fail, nullptr) << request.dump() << " from " << c.page;
      EXPECT_EQ(fail->message, c.expected) << request.dump() << " from " << c.page;
      EXPECT_EQ(fail->id, Json(3));
    }
  }
  EXPECT_EQ(*runs_, 0);
  EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(BridgeTest, UnreadableSenderUrlIsRefused) {
  for (const char* page : {"", "not a url", "https://"}) {
    BridgeOutcome out = send(message("plugin:__channel__|fetch"), page);
    const auto* fail = std::get_if<outcome::Fail>(&out);
    ASSERT_NE(fail, nullptr) << page;
    EXPECT_EQ(fail->message, "Command plugin:__channel__|fetch not allowed by ACL");
  }
}

TEST_F(BridgeTest, OriginComesFromTheSenderNotTheMessage) {
  Json request = {{"cmd", "plugin:window|title"},
                  {"args", Json::object()},
                  {"id", 1},
                  {"url", kService},
                  {"origin", "local"},
                  {"window", "main"}};
  BridgeOutcome out = send(request.dump(), kUnrelated, "main", "main");
  const auto* fail = std::get_if<outcome::Fail>(&out);
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(fail->message, "Command plugin:window|title not allowed by ACL");
}

// The engine's permission prompts ask the bridge about a page: the same classification as its
// requests, with the bridge's own internal schemes, and no page whose address does not parse.
TEST_F(BridgeTest, RecognisesPagesByTheOriginItGivesRequests) {
  struct Case {
    const char* page;
    const char* webview;
    bool recognised;
  };
  const Case cases[] = {
      {kService, "main", true},
      {kService, "settings", true},           // Local in any web view
      {"tavrel://localhost/", "main", true},  // the bridge's internal scheme is Local
      {kSibling, "main", true},               // a granted remote pattern
      {kSibling, "settings", false},          // the grant is for main
      {kSiblingHttp, "main", false},
      {kUnrelated, "main", false},
      {"http://tavrel.localhost/", "main", false},
      {"", "main", false},
      {"not a url", "main", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bridge_.recognises_page(c.page, c.webview), c.recognised)
        << c.page << " in " << c.webview;
  }
  EXPECT_EQ(*runs_, 0);
}

TEST(LeadingRequestId, ReadsOnlyAnUnsignedIdWrittenFirst) {
  const std::vector<std::pair<std::string, std::optional<Json>>> cases = {
      {"{\"id\":7,\"cmd\": [[[", Json(7)},
      {" \n{ \"id\" :\t123456789012345 }", Json(123456789012345ull)},
      {"{\"id\":0,", Json(0)},
      {"{\"id\":1234567890123456,", std::nullopt},  // more digits than a script number holds
      {"{\"id\":07,", std::nullopt},
      {"{\"id\":-7,", std::nullopt},
      {"{\"id\":7.5,", std::nullopt},
      {"{\"id\":7", std::nullopt},
      {"{\"id\":\"7\",", std::nullopt},
      {"{\"cmd\":\"x\",\"id\":7}", std::nullopt},
      {"[{\"id\":7}]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, id] : cases)
    EXPECT_EQ(leading_request_id(text), id) << text;
}

TEST(RelayEnvelope, SplitsAtTheFirstTwoLineBreaks) {
  struct Case {
    std::string_view posted;
    std::optional<std::array<std::string_view, 3>> parts;
  };
  const std::vector<Case> cases = {
      {"k\nhttps://a.example/p?q\n{\"id\":1}", {{"k", "https://a.example/p?q", "{\"id\":1}"}}},
      // The request is the rest, line breaks and all; the bridge judges it.
      {"k\nu\n{\n}\nmore", {{"k", "u", "{\n}\nmore"}}},
      {"k\nu\n", {{"k", "u", ""}}},
      {"\n\n", {{"", "", ""}}},
      {"k\nu", std::nullopt},
      {"no line break", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto envelope = split_relay_envelope(c.posted);
    ASSERT_EQ(envelope.has_value(), c.parts.has_value()) << c.posted;
    if (!envelope) continue;
    EXPECT_EQ(envelope->key, (*c.parts)[0]);
    EXPECT_EQ(envelope->page_url, (*c.parts)[1]);
    EXPECT_EQ(envelope->request, (*c.parts)[2]);
  }
}

// A batch names its document before the envelope; a lone request is the envelope alone.
TEST(RelayMessage, TellsABatchAndItsDocumentFromALoneRequest) {
  struct Case {
    std::string_view posted;
    bool valid;
    bool batch;
    std::string_view document, key, request;
  };
  const std::vector<Case> cases = {
      {"k\nu\n{\"id\":1}", true, false, "", "k", "{\"id\":1}"},
      {"\x1e"
       "t0k3n\nk\nu\na\x1e"
       "b",
       true, true, "t0k3n", "k",
       "a\x1e"
       "b"},
      // A batch without its token, or without the envelope's line breaks, is nothing.
      {"\x1e\nk\nu\na", false, false, "", "", ""},
      {"\x1e"
       "t0k3n",
       false, false, "", "", ""},
      {"\x1e"
       "t\nk\nu",
       false, false, "", "", ""},
  };
  for (const Case& c : cases) {
    const auto message = split_relay_message(c.posted);
    ASSERT_EQ(message.has_value(), c.valid) << c.posted;
    if (!message) continue;
    EXPECT_EQ(message->batch, c.batch);
    EXPECT_EQ(message->document, c.document);
    EXPECT_EQ(message->envelope.key, c.key);
    EXPECT_EQ(message->envelope.page_url, "u");
    EXPECT_EQ(message->envelope.request, c.request);
  }
}

}  // namespace
}  // namespace tavrel::shell
