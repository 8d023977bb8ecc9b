// The real shell core over a fake backend: start-up, the window made from its spec, page calls
// through the window's transport, the last-window rule, quit requests and the missing engine.

#include "shell/core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/system/system.h"
#include "child_process.h"
#include "description/app_identity.h"
#include "description/build_description.h"
#include "fake_backend.h"
#include "opener/opener.h"
#include "startup/startup.h"

namespace tavrel::shell {
namespace {

using testing::FakeBackend;
using testing::FakeWindow;
using Log = std::vector<std::string>;

const std::string kPage = std::string(description::kServiceAddressText);

AppBuilder builder_with_opener() {
  AppBuilder builder;
  builder.register_extension(opener::make_link_opener(true));
  return builder;
}

TEST(ShellCore, MakesTheWindowFromItsSpecAndEndsWithTheLastWindow) {
  FakeBackend backend(/*engine_present=*/true);
  const description::AppDescription description =
      description::build_description(startup::description_page_scripts()).value();
  const description::WindowSpec& spec = description.window_specs.at(0);
  std::vector<std::string> scripts;
  std::string title;
  backend.after_window_created = [&](FakeWindow& window) {
    title = window.title();
    for (const InjectedScript& script : window.page_scripts())
      scripts.push_back(script.source);
    window.destroy();
  };
  auto ran =
      run_on_backend(backend, builder_with_opener(),
                     description::build_description(startup::description_page_scripts()).value());
  ASSERT_TRUE(ran.ok()) << ran.message();
  EXPECT_EQ(backend.log(),
            (Log{"open_display", "engine_available", "make_services", "single_instance",
                 "prepare_first_window", "create_window " + std::string(spec.label),
                 "end_application", "exit_process 0"}));
  EXPECT_EQ(backend.exit_status(), 0);
  EXPECT_EQ(title, spec.title);
  // The description's scripts in order, then the extension's.
  ASSERT_EQ(scripts.size(), description.page_scripts.size() + 1);
  for (std::size_t i = 0; i < description.page_scripts.size(); ++i)
    EXPECT_EQ(scripts[i], description.page_scripts[i]) << i;
  EXPECT_NE(scripts.back().find("plugin:opener|open_url"), std::string::npos);
}

TEST(ShellCore, PageCallsAreAnsweredThroughTheWindowsTransport) {
  FakeBackend backend(/*engine_present=*/true);
  const std::vector<std::string> requests = {
      // On the main thread, through the window registry.
      R"({"id":1,"cmd":"plugin:window|title","args":{}})",
      // On the worker pool, to the backend's desktop and back onto the loop.
      R"({"id":2,"cmd":"plugin:opener|open_url","args":{"url":"https://example.com/"}})",
      // Granted to no page.
      R"({"id":3,"cmd":"plugin:nothing|here","args":{}})",
  };
  std::map<int, Json> answers;  // by request id
  backend.after_window_created = [&](FakeWindow& window) {
    for (const std::string& request : requests) {
      window.page_call(kPage, request, [&answers, &requests, &window](const std::string& reply) {
        Json parsed = Json::parse(reply);
        const int id = parsed.value("id", 0);
        answers[id] = std::move(parsed);
        if (answers.size() == requests.size()) window.destroy();
      });
    }
  };
  auto ran =
      run_on_backend(backend, builder_with_opener(),
                     description::build_description(startup::description_page_scripts()).value());
  ASSERT_TRUE(ran.ok()) << ran.message() << ": " << ::testing::PrintToString(backend.log());
  EXPECT_EQ(answers[1], Json::parse(R"({"id":1,"ok":true,"value":"Tavrel"})"));
  EXPECT_EQ(answers[2], Json::parse(R"({"id":2,"ok":true,"value":null})"));
  EXPECT_EQ(answers[3],
            Json::parse(
                R"({"id":3,"ok":false,"error":"Command plugin:nothing|here not allowed by ACL"})"));
  const Log log = backend.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "open_default https://example.com/"), log.end());
  EXPECT_EQ(backend.exit_status(), 0);
}

TEST(ShellCore, AQuitRequestDestroysTheWindowsAndEndsWithStatus0) {
  FakeBackend backend(/*engine_present=*/true);
  backend.after_window_created = [&](FakeWindow&) { backend.request_quit(); };
  auto ran =
      run_on_backend(backend, builder_with_opener(),
                     description::build_description(startup::description_page_scripts()).value());
  ASSERT_TRUE(ran.ok()) << ran.message();
  EXPECT_EQ(backend.log(), (Log{"open_display", "engine_available", "make_services",
                                "single_instance", "prepare_first_window", "create_window main",
                                "end_application", "exit_process 0"}));
}

TEST(ShellCore, AStartWhileAnotherRunsHandsOverAndOpensNoWindow) {
  FakeBackend backend(/*engine_present=*/true);
  backend.another_instance_runs = true;
  auto ran =
      run_on_backend(backend, builder_with_opener(), description::build_description({}).value());
  ASSERT_TRUE(ran.ok()) << ran.message();
  EXPECT_EQ(backend.log(),
            (Log{"open_display", "engine_available", "make_services", "single_instance"}));
}

TEST(ShellCore, ALaterStartBringsTheFirstWindowForwardUntilTheApplicationEnds) {
  FakeBackend backend(/*engine_present=*/true);
  std::optional<platform::NativeWindow*> while_open;
  std::optional<platform::NativeWindow*> while_quitting;
  bool asked_after_quit = false;
  platform::NativeWindow* created = nullptr;
  backend.after_window_created = [&](FakeWindow& window) {
    created = &window;
    while_open = backend.window_to_raise();
    backend.request_quit();
    backend.post([&] {
      asked_after_quit = true;
      while_quitting = backend.window_to_raise();
    });
  };
  auto ran =
      run_on_backend(backend, builder_with_opener(), description::build_description({}).value());
  ASSERT_TRUE(ran.ok()) << ran.message();
  ASSERT_TRUE(while_open.has_value());
  EXPECT_EQ(*while_open, created);
  ASSERT_TRUE(asked_after_quit);
  EXPECT_FALSE(while_quitting.has_value());
}

TEST(ShellCore, ANullServiceIsAStartUpErrorBeforeAnyWindow) {
  FakeBackend backend(/*engine_present=*/true);
  backend.null_menus = true;
  auto ran =
      run_on_backend(backend, builder_with_opener(), description::build_description({}).value());
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.message(), "a platform service is missing");
  EXPECT_EQ(backend.log(), (Log{"open_display", "engine_available", "make_services"}));
}

// The whole start-up with the core over a backend without the engine, in a child process.
startup::testing::ChildResult start_without_engine(bool quit_during_dialog) {
  return startup::testing::run_in_child([quit_during_dialog] {
    FakeBackend backend(/*engine_present=*/false);
    if (quit_during_dialog) backend.while_dialog_shows = [&] { backend.request_quit_now(); };
    startup::StartupHooks hooks;
    hooks.run_shell = [&backend](AppBuilder builder, description::AppDescription description) {
      return run_on_backend(backend, std::move(builder), std::move(description));
    };
    const int status = startup::run_startup(hooks);
    for (const std::string& entry : backend.log())
      system::write_standard_error(entry + "\n");
    return status;
  });
}

TEST(ShellCore, WithoutTheEngineTheDialogShowsAndTheStartFailsWith101) {
  const std::string report =
      "thread 'main' failed: Failed to setup app: runtime error: Could not find the webview "
      "runtime, make sure it is installed\n";
  const auto plain = start_without_engine(false);
  EXPECT_EQ(plain.exit_status, 101);
  EXPECT_EQ(
      plain.standard_error,
      report + "open_display\nengine_available\nsingle_instance\ndialog shown\ndialog dismissed\n");
  // A quit request only ends the dialog; the start fails as after OK.
  const auto quit = start_without_engine(true);
  EXPECT_EQ(quit.exit_status, 101);
  EXPECT_EQ(quit.standard_error,
            report +
                "open_display\nengine_available\nsingle_instance\ndialog shown\n"
                "dialog dismiss request\ndialog dismissed\n");
}

}  // namespace
}  // namespace tavrel::shell
