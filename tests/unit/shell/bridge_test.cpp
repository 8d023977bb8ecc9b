// The bridge's decisions for messages from pages: key, origin, table and routing.

#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/url/url.h"
#include "policy/build.h"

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
        bridge_(key_, policy::build_policy(must_parse(kService)), must_parse(kService), {"tavrel"},
                make_families(runs_),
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
    return Json{{"key", key_.text()}, {"cmd", cmd}, {"args", std::move(args)}, {"id", id}}.dump();
  }

  BridgeOutcome send(const std::string& text, const std::string& page = kService,
                     const std::string& window = "main",
                     const std::string& webview = "main") const {
    return bridge_.handle(text, Sender{page, window, webview});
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

constexpr const char* kKeyMismatch = "bridge: request key did not match; dropped";

TEST_F(BridgeTest, WrongKeyIsDroppedWithOneLineThatHidesTheKey) {
  const BridgeKey earlier_start = BridgeKey::generate();
  ASSERT_NE(earlier_start.text(), key_.text());
  const std::vector<std::string> messages = {
      Json{{"key", earlier_start.text()},
           {"cmd", "plugin:window|title"},
           {"args", Json::object()},
           {"id", 1}}
          .dump(),
      Json{{"key", key_.text().substr(1)},
           {"cmd", "plugin:window|title"},
           {"args", Json::object()},
           {"id", 1}}
          .dump(),
      Json{{"key", key_.text() + "0"},
           {"cmd", "plugin:window|title"},
           {"args", Json::object()},
           {"id", 1}}
          .dump(),
      Json{{"cmd", "plugin:window|title"}, {"args", Json::object()}, {"id", 1}}.dump(),
      Json{{"key", 12}, {"cmd", "plugin:window|title"}, {"args", Json::object()}, {"id", 1}}.dump(),
      // The key is checked before the rest of a stranger's request is looked at.
      Json{{"key", "nope"}, {"cmd", 5}, {"args", "x"}}.dump(),
  };
  for (const std::string& text : messages) {
    diagnostics_.clear();
    BridgeOutcome out = send(text);
    const auto* drop = std::get_if<outcome::Drop>(&out);
    ASSERT_NE(drop, nullptr) << text;
    EXPECT_EQ(drop->reason, kKeyMismatch);
    ASSERT_EQ(diagnostics_, std::vector<std::string>{kKeyMismatch}) << text;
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
      {"{\"key\": ", "bridge: request is not valid JSON; dropped"},
      {"\xff\xfe", "bridge: request is not valid JSON; dropped"},
      {"[1, 2]", "bridge: request is not a JSON object; dropped"},
      {"\"text\"", "bridge: request is not a JSON object; dropped"},
      {Json{{"key", key_.text()}, {"cmd", "plugin:window|title"}, {"args", Json::object()}}.dump(),
       "bridge: request has no numeric id; dropped"},
      {Json{{"key", key_.text()},
            {"cmd", "plugin:window|title"},
            {"args", Json::object()},
            {"id", "1"}}
           .dump(),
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

TEST_F(BridgeTest, MalformedRequestWithAnIdFailsThatCall) {
  struct Case {
    Json request;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"key", key_.text()}, {"args", Json::object()}, {"id", 3}},
       "invalid request: `cmd` must be a string"},
      {{{"key", key_.text()}, {"cmd", 1}, {"args", Json::object()}, {"id", 3}},
       "invalid request: `cmd` must be a string"},
      {{{"key", key_.text()}, {"cmd", "plugin:window|title"}, {"id", 3}},
       "invalid request: `args` must be an object"},
      {{{"key", key_.text()}, {"cmd", "plugin:window|title"}, {"args", {1, 2}}, {"id", 3}},
       "invalid request: `args` must be an object"},
      {{{"key", key_.text()}, {"cmd", "plugin:window|title"}, {"args", nullptr}, {"id", 3}},
       "invalid request: `args` must be an object"},
  };
  for (const Case& c : cases) {
    BridgeOutcome out = send(c.request.dump());
    const auto* fail = std::get_if<outcome::Fail>(&out);
    ASSERT_NE(fail, nullptr) << c.request.dump();
    EXPECT_EQ(fail->message, c.message);
    EXPECT_EQ(fail->id, Json(3));
  }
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
  Json request = {{"key", key_.text()},     {"cmd", "plugin:window|title"},
                  {"args", Json::object()}, {"id", 1},
                  {"url", kService},        {"origin", "local"},
                  {"window", "main"}};
  BridgeOutcome out = send(request.dump(), kUnrelated, "main", "main");
  const auto* fail = std::get_if<outcome::Fail>(&out);
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(fail->message, "Command plugin:window|title not allowed by ACL");
}

}  // namespace
}  // namespace tavrel::shell
