// The built-in families over the shell context: which window a command works on, the answers'
// shapes, events reaching the listening documents, and the errors a page sees. The windows are
// stand-ins at the platform edge; the real ones are exercised in the end-to-end tests.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "description/build_description.h"
#include "shell/families/builtin_families.h"
#include "shell/resource_table.h"
#include "shell/shell_context.h"
#include "stand_in_window.h"

namespace tavrel::shell {
namespace {

using testing::StandInWindow;

// Members are built in declaration order and the later ones lean on the earlier: the shell takes
// description_ and the addresses of both windows, and families_ is built from the shell.
// Destruction runs the other way, so the windows outlive the shell that was given their addresses.
// Keep that order when adding members.
class FamiliesTest : public ::testing::Test {
 protected:
  // The task runner calls each task at once on the caller's stack, so whatever a command posts has
  // happened by the time it returns, and the tests need no event loop. The version string passed
  // here is what the `shell_version` command must answer.
  FamiliesTest()
      : description_(description::build_description({}).value()),
        shell_(
            description_, nullptr, [](std::function<void()> task) { task(); }, "9.8.7"),
        families_(builtin_families(shell_)) {
    shell_.add_window(&main_);
    shell_.add_window(&other_);
  }

  // Runs one command as the document labelled `caller`, which fills both of the first two fields
  // of Caller, and returns its answer. An unknown family throws from `at`; an unknown command
  // records a failure and comes back as an error reply, so the test goes on instead of
  // dereferencing null.
  Reply call(const std::string& identifier_family, const std::string& command,
             Json args = Json::object(), const std::string& caller = "main") {
    const Family& family = families_.at(identifier_family);
    const Family::Command* found = family.find(command);
    EXPECT_NE(found, nullptr) << identifier_family << "|" << command;
    if (!found) return make_error("missing command");
    std::optional<Reply> answer;
    // The responder writes to the local `answer` by reference, so a handler has to answer before
    // it returns. One that kept the responder for later would write to a dead variable.
    found->handler(
        shell_,
        Invocation{command, std::move(args), Caller{caller, caller, policy::RequestLocal{}}, {}},
        Responder([&](Reply reply) { answer = std::move(reply); }));
    // A handler that never answers fails here, and the error reply below keeps the caller from
    // reading an empty optional.
    EXPECT_TRUE(answer.has_value());
    return answer ? std::move(*answer) : Reply(make_error("no answer"));
  }

  // An unexpected error is recorded with its message and turned into a null Json. Commands that
  // succeed with null compare equal to that too, but the recorded failure still fails the test.
  static Json ok(const Reply& reply) {
    EXPECT_TRUE(reply.ok()) << (reply.ok() ? "" : reply.message());
    return reply.ok() ? reply.value() : Json();
  }
  // The counterpart of `ok`: an unexpected success is recorded and gives an empty message, so
  // comparisons with an expected text fail as well.
  static std::string failed(const Reply& reply) {
    EXPECT_FALSE(reply.ok());
    return reply.ok() ? "" : reply.message();
  }

  description::AppDescription description_;
  StandInWindow main_{"main"};
  StandInWindow other_{"other"};
  ShellContext shell_;
  std::map<std::string, Family, std::less<>> families_;
};

TEST_F(FamiliesTest, InstalledFamilies) {
  std::vector<std::string> names;
  // The map iterates in key order, so the expected list is sorted; `__channel__` leads because the
  // underscore comes before the lower-case letters in ASCII.
  for (const auto& [name, family] : families_)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"__channel__", "app", "event", "image", "menu", "path",
                                             "resources", "webview", "window"}));
}

TEST_F(FamiliesTest, AppInformation) {
  EXPECT_EQ(ok(call("app", "name")), "Tavrel");
  EXPECT_EQ(ok(call("app", "version")), "0.1.1");
  EXPECT_EQ(ok(call("app", "identifier")), description_.app_identifier);
  EXPECT_EQ(ok(call("app", "shell_version")), "9.8.7");
  // Null here is a successful answer, not an error: `ok` would have recorded a failed reply.
  EXPECT_EQ(ok(call("app", "bundle_type")), nullptr);
  EXPECT_EQ(ok(call("app", "supports_multiple_windows")), true);
}

TEST_F(FamiliesTest, AppListeners) {
  const Json id = ok(call("app", "register_listener", {{"event", "ready"}}));
  ASSERT_TRUE(id.is_number_unsigned());
  EXPECT_EQ(ok(call("app", "remove_listener", {{"event", "ready"}, {"id", id}})), nullptr);
  // The first removal used the id up, so the same call now fails. An unknown id is an error and is
  // not silently ignored.
  EXPECT_EQ(failed(call("app", "remove_listener", {{"event", "ready"}, {"id", id}})),
            "no app listener " + id.dump() + " for event `ready`");
  EXPECT_NE(failed(call("app", "register_listener")).find("missing required key event"),
            std::string::npos);
  // Listener names are bounded as event names are, so that a page cannot park memory in them.
  const std::string longest(256, 'l');
  // 256 bytes is the last accepted length; one byte more is refused by both registering and
  // removing.
  EXPECT_TRUE(ok(call("app", "register_listener", {{"event", longest}})).is_number_unsigned());
  EXPECT_EQ(failed(call("app", "register_listener", {{"event", longest + "l"}})),
            "an app listener name is longer than 256 bytes");
  // This id was already removed above, yet the answer is about the length: the name is checked
  // before the id is looked up.
  EXPECT_EQ(failed(call("app", "remove_listener", {{"event", longest + "l"}, {"id", id}})),
            "an app listener name is longer than 256 bytes");
}

TEST_F(FamiliesTest, WindowCommandsUseTheCallerOrTheLabel) {
  other_.set_title("Other");
  // Without a label the command works on the caller's window, here main, whose title was left
  // alone. A label takes precedence over the caller, and an unknown one is an error instead of a
  // fall back to the caller.
  EXPECT_EQ(ok(call("window", "title")), "Tavrel");
  EXPECT_EQ(ok(call("window", "title", {{"label", "other"}})), "Other");
  EXPECT_EQ(ok(call("window", "title", {}, "other")), "Other");
  EXPECT_EQ(failed(call("window", "title", {{"label", "nowhere"}})), "window not found: nowhere");
  // A label of the wrong type is refused too, not treated as absent. Only the start of the message
  // is pinned.
  EXPECT_NE(failed(call("window", "title", {{"label", 5}})).find("invalid args `label`"),
            std::string::npos);
}

TEST_F(FamiliesTest, WindowGeometryShapes) {
  // The outer numbers are logical and `physical` is those times the scale factor: 1200 x 1.5 =
  // 1800 and 820 x 1.5 = 1230. The position below follows the same rule, 360 x 1.5 = 540 and 130 x
  // 1.5 = 195.
  EXPECT_EQ(ok(call("window", "inner_size")),
            (Json{{"width", 1200.0},
                  {"height", 820.0},
                  {"scaleFactor", 1.5},
                  {"physical", {{"width", 1800.0}, {"height", 1230.0}}}}));
  EXPECT_EQ(ok(call("window", "outer_position")),
            (Json{{"x", 360.0},
                  {"y", 130.0},
                  {"scaleFactor", 1.5},
                  {"physical", {{"x", 540.0}, {"y", 195.0}}}}));
  EXPECT_EQ(ok(call("window", "scale_factor")), 1.5);
  EXPECT_EQ(ok(call("window", "theme")), "dark");
  EXPECT_EQ(ok(call("window", "is_maximized")), false);
  EXPECT_EQ(ok(call("window", "current_monitor")), nullptr);
  EXPECT_EQ(ok(call("window", "get_all_windows")), (Json{"main", "other"}));
}

TEST_F(FamiliesTest, ScreenQueriesWithoutAScreenFail) {
  // Unlike `current_monitor`, which answers null for these windows, these two queries report an
  // error when there is no screen to ask.
  EXPECT_EQ(failed(call("window", "primary_monitor")), "the screen cannot be queried");
  EXPECT_EQ(failed(call("window", "cursor_position")), "the screen cannot be queried");
}

TEST_F(FamiliesTest, ToggleMaximizeOnlyWhenTheWindowAllowsIt) {
  EXPECT_EQ(ok(call("window", "internal_toggle_maximize")), nullptr);
  EXPECT_TRUE(main_.maximized);
  EXPECT_EQ(ok(call("window", "internal_toggle_maximize")), nullptr);
  EXPECT_FALSE(main_.maximized);
  main_.resizable = false;
  // The window is not maximized at this point, so a toggle that ignored `resizable` would set the
  // flag. The command still succeeds with null; a page cannot tell from the answer that nothing
  // happened.
  EXPECT_EQ(ok(call("window", "internal_toggle_maximize")), nullptr);
  EXPECT_FALSE(main_.maximized);
}

TEST_F(FamiliesTest, CommandsWithoutMeaningHere) {
  // These commands are present in their families, otherwise `call` would report a missing command.
  // They exist in order to refuse with a clear text.
  EXPECT_EQ(failed(call("window", "activity_name")),
            "activity_name is not supported on this platform");
  EXPECT_EQ(failed(call("window", "scene_identifier")),
            "scene_identifier is not supported on this platform");
  EXPECT_EQ(failed(call("webview", "internal_toggle_devtools")),
            "developer tools are not available in this program");
}

TEST_F(FamiliesTest, Webviews) {
  // Each window counts as one webview that shares its label, and the webview fills the window: the
  // physical width below is the window's own 1800.
  EXPECT_EQ(ok(call("webview", "get_all_webviews")),
            (Json{{{"label", "main"}, {"windowLabel", "main"}},
                  {{"label", "other"}, {"windowLabel", "other"}}}));
  EXPECT_EQ(ok(call("webview", "webview_size", {{"label", "other"}}))["physical"]["width"], 1800.0);
  EXPECT_EQ(failed(call("webview", "webview_position", {{"label", "x"}})), "webview not found: x");
}

TEST_F(FamiliesTest, EventsReachListeningDocumentsOnly) {
  ok(call("event", "listen", {{"event", "news"}, {"handler", 7u}}));
  // The sender is other, which has no listener yet. Main gets the event because it listens, and
  // the sender hears nothing of its own event.
  ok(call("event", "emit", {{"event", "news"}, {"payload", {{"n", 1}}}}, "other"));
  ASSERT_EQ(main_.delivered.size(), 1u);
  EXPECT_EQ(Json::parse(main_.delivered[0]), (Json{{"event", "news"}, {"payload", {{"n", 1}}}}));
  EXPECT_TRUE(other_.delivered.empty());

  ok(call("event", "listen", {{"event", "news"}, {"handler", 8u}}, "other"));
  // Both documents listen by now, so main's unchanged count shows that the target narrows the
  // delivery. The target may be a plain label, and a missing payload arrives as null.
  ok(call("event", "emit_to", {{"target", "other"}, {"event", "news"}}));
  EXPECT_EQ(main_.delivered.size(), 1u);
  ASSERT_EQ(other_.delivered.size(), 1u);
  EXPECT_EQ(Json::parse(other_.delivered[0])["payload"], nullptr);

  // The document in main ends: it hears nothing more.
  shell_.document_ended("main");
  // Other's count rises from 1 to 2 while main's stays at 1, so the event did go out and main's
  // listener was gone.
  ok(call("event", "emit", {{"event", "news"}}));
  EXPECT_EQ(main_.delivered.size(), 1u);
  EXPECT_EQ(other_.delivered.size(), 2u);

  // The event id is the handler number given to `listen`, which that command also answers with.
  ok(call("event", "unlisten", {{"event", "news"}, {"eventId", 8u}}, "other"));
  ok(call("event", "emit", {{"event", "news"}}));
  EXPECT_EQ(other_.delivered.size(), 2u);
}

TEST_F(FamiliesTest, EventArgumentErrors) {
  const std::string bad_name =
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  EXPECT_EQ(failed(call("event", "listen", {{"event", "a b"}, {"handler", 1u}})), bad_name);
  EXPECT_EQ(failed(call("event", "emit", {{"event", ""}})), bad_name);
  // The name is at its longest allowed length, and the answer is the handler number itself, ready
  // to be passed to `unlisten`.
  EXPECT_EQ(ok(call("event", "listen", {{"event", std::string(256, 'e')}, {"handler", 1u}})), 1u);
  EXPECT_EQ(failed(call("event", "listen", {{"event", std::string(257, 'e')}, {"handler", 1u}})),
            "an event name is longer than 256 bytes");
  EXPECT_NE(failed(call("event", "listen", {{"event", "a"}})).find("missing required key handler"),
            std::string::npos);
  EXPECT_NE(failed(call("event", "emit_to", {{"event", "a"}})).find("missing required key target"),
            std::string::npos);
  // A target can also be an object with a `kind`. An unknown kind is refused by name and does not
  // widen the delivery to everyone.
  EXPECT_EQ(failed(call("event", "emit_to", {{"event", "a"}, {"target", {{"kind", "Mars"}}}})),
            "invalid event target: unknown kind `Mars`");
}

TEST_F(FamiliesTest, DocumentEndDropsItsResources) {
  ResourceTable* table = shell_.resources();
  ASSERT_NE(table, nullptr);
  // Resources are filed under the label of the document that owns them, so ending main is enough
  // to make this id unusable.
  const ResourceId id = table->add("main", std::make_shared<int>(3));
  shell_.document_ended("main");
  EXPECT_FALSE(table->get<int>("main", id));
}

}  // namespace
}  // namespace tavrel::shell
