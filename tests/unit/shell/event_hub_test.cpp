// Event names, targets, and who receives an emitted event.

#include "shell/event_hub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::shell {
namespace {

using Json = nlohmann::json;

// Covers the path of an event through the hub: its name is validated, its target is parsed from
// JSON, its message is built, and the hub picks the recipients from the registered listeners. The
// parsing tests stand alone. The hub tests each build their own EventHub, register listeners with
// listen, and then watch how the recipients change with the target or as listeners go away.
TEST(EventName, Validity) {
  struct Case {
    std::string name;
    bool valid;
  };
  // The length limit is inclusive: 256 characters pass and 257 fail. Letters outside ASCII are
  // refused, here the two UTF-8 bytes of one accented letter.
  const Case cases[] = {
      {"tavrel://resize", true},
      {"my-event_1:x/y", true},
      {"A", true},
      {"", false},
      {"has space", false},
      {"dot.ted", false},
      {"uni\xc3\xa9", false},
      {std::string(256, 'a'), true},
      {std::string(257, 'a'), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name;
}

TEST(EventTarget, Parsing) {
  // A bare string carries no kind, so it parses as AnyLabel, which can match a window or a web
  // view.
  auto label = parse_event_target(Json("main"));
  ASSERT_TRUE(label.ok());
  EXPECT_EQ(label->kind, EventTarget::Kind::AnyLabel);
  EXPECT_EQ(label->label, "main");

  auto any = parse_event_target(Json{{"kind", "Any"}});
  ASSERT_TRUE(any.ok());
  EXPECT_EQ(any->kind, EventTarget::Kind::Any);

  auto window = parse_event_target(Json{{"kind", "Window"}, {"label", "w"}});
  ASSERT_TRUE(window.ok());
  EXPECT_EQ(window->kind, EventTarget::Kind::Window);
  EXPECT_EQ(window->label, "w");

  struct Bad {
    Json value;
    std::string message;
  };
  // One case for each way to fail: the wrong JSON type, a kind that does not exist, and a known
  // kind without its label.
  const Bad bad[] = {
      {Json(3), "invalid event target: expected a label or an object with a string `kind`"},
      {Json{{"kind", "Nowhere"}}, "invalid event target: unknown kind `Nowhere`"},
      {Json{{"kind", "Webview"}}, "invalid event target: kind `Webview` needs a string `label`"},
  };
  for (const auto& b : bad) {
    auto parsed = parse_event_target(b.value);
    // Stops the test here, because the next line reads a message that only a failed result has.
    ASSERT_FALSE(parsed.ok()) << b.value;
    EXPECT_EQ(parsed.message(), b.message);
  }
}

TEST(EventMessage, CarriesNameAndPayload) {
  // Compares parsed JSON, so the order of keys and the spacing in the message do not matter.
  EXPECT_EQ(Json::parse(event_message("x", Json{{"a", 1}})),
            (Json{{"event", "x"}, {"payload", {{"a", 1}}}}));
}

// Flattens each recipient to "window/webview" and keeps the hub's order, so the comparisons below
// check order as well as membership.
std::vector<std::string> labels(const std::vector<EventHub::Recipient>& recipients) {
  std::vector<std::string> out;
  for (const auto& r : recipients)
    out.push_back(r.window_label + "/" + r.webview_label);
  return out;
}

TEST(EventHub, RecipientsByTarget) {
  EventHub hub;
  hub.listen({"main", "main"}, "e", 1);
  hub.listen({"main", "side"}, "e", 2);
  hub.listen({"other", "other"}, "e", 3);
  hub.listen({"other", "other"}, "f", 4);

  using V = std::vector<std::string>;
  // The expected order is not the order of the listen calls: main/side registered second but comes
  // last.
  EXPECT_EQ(labels(hub.recipients("e", {EventTarget::Kind::Any, ""})),
            (V{"main/main", "other/other", "main/side"}));
  EXPECT_EQ(labels(hub.recipients("e", {EventTarget::Kind::Window, "main"})),
            (V{"main/main", "main/side"}));
  EXPECT_EQ(labels(hub.recipients("e", {EventTarget::Kind::Webview, "side"})), (V{"main/side"}));
  EXPECT_EQ(labels(hub.recipients("e", {EventTarget::Kind::AnyLabel, "side"})), (V{"main/side"}));
  // AnyLabel matches either label: main/side is included through its window, while "side" above
  // matched through its web view.
  EXPECT_EQ(labels(hub.recipients("e", {EventTarget::Kind::AnyLabel, "main"})),
            (V{"main/main", "main/side"}));
  EXPECT_EQ(labels(hub.recipients("f", {EventTarget::Kind::Any, ""})), (V{"other/other"}));
  EXPECT_TRUE(hub.recipients("g", {EventTarget::Kind::Any, ""}).empty());
}

TEST(EventHub, UnlistenAndDocumentEnd) {
  EventHub hub;
  hub.listen({"main", "main"}, "e", 1);
  hub.listen({"main", "main"}, "e", 2);
  EXPECT_TRUE(hub.unlisten("main", "e", 1));
  // The same id a second time reports false, since the first call already removed it.
  EXPECT_FALSE(hub.unlisten("main", "e", 1));
  // The web view stays a recipient while one of its listeners, id 2, is left.
  EXPECT_EQ(hub.recipients("e", {EventTarget::Kind::Any, ""}).size(), 1u);
  EXPECT_TRUE(hub.unlisten("main", "e", 2));
  EXPECT_TRUE(hub.recipients("e", {EventTarget::Kind::Any, ""}).empty());

  hub.listen({"main", "main"}, "e", 3);
  hub.clear("main");
  EXPECT_TRUE(hub.recipients("e", {EventTarget::Kind::Any, ""}).empty());
  // After clear the id is unknown, just as if it had been unlistened.
  EXPECT_FALSE(hub.unlisten("main", "e", 3));
}

}  // namespace
}  // namespace tavrel::shell
