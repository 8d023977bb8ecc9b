#include <gtest/gtest.h>

#include <future>

#include "description/build_description.h"
#include "opener/opener.h"
#include "opener/opener_scripts.h"
#include "recording_desktop.h"
#include "shell/app_context.h"
#include "shell/external_links.h"

namespace tavrel::opener {
namespace {

using shell::Json;
using testing::DesktopCall;
using testing::RecordingDesktop;

// The shell's services with the program's own description and a recording desktop.
class TestContext : public shell::AppContext {
 public:
  const description::AppDescription& description() const override { return description_; }
  shell::platform::Desktop& desktop() override { return desktop_; }
  void post_to_main(std::function<void()> task) override { task(); }
  RecordingDesktop& recording() { return desktop_; }

 private:
  description::AppDescription description_ = description::build_description({}).value();
  RecordingDesktop desktop_;
};

shell::Reply invoke(const shell::Family& family, shell::AppContext& app, const std::string& name,
                    Json args) {
  const shell::Family::Command* command = family.find(name);
  if (command == nullptr) return make_error("no command " + name);
  std::promise<shell::Reply> answer;
  command->handler(
      app, shell::Invocation{name, std::move(args), {}, {}},
      shell::Responder([&](shell::Reply reply) { answer.set_value(std::move(reply)); }));
  return answer.get_future().get();
}

TEST(LinkOpener, RegistrationWithAndWithoutLinkClicks) {
  auto with_clicks = make_link_opener(true);
  EXPECT_EQ(with_clicks->name(), "opener");
  auto scripts = with_clicks->page_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].source, kLinkClickScript);
  EXPECT_TRUE(scripts[0].main_frame_only);
  EXPECT_TRUE(scripts[0].wrap_in_function);
  EXPECT_NE(kLinkClickScript.find("plugin:opener|open_url"), std::string_view::npos);
  EXPECT_NE(kLinkOpenerApiScript.find("revealItemInDir"), std::string_view::npos);

  auto without = make_link_opener(false);
  EXPECT_TRUE(without->page_scripts().empty());

  shell::Family family = without->make_family();
  EXPECT_EQ(family.name(), "opener");
  ASSERT_EQ(family.commands().size(), 3u);
  for (const char* name : {"open_url", "open_path", "reveal_item_in_dir"}) {
    const shell::Family::Command* command = family.find(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->run_on, shell::RunOn::WorkerPool) << name;
  }
}

TEST(LinkOpener, SetupRecordsTheStateAndCommandsUseTheProgramsPolicy) {
  TestContext app;
  auto opener = make_link_opener(true);
  opener->setup(app);

  shell::Family family = opener->make_family();
  auto opened = invoke(family, app, "open_url", {{"url", "https://example.com/"}});
  ASSERT_TRUE(opened.ok()) << opened.message();
  EXPECT_TRUE(opened->is_null());
  EXPECT_EQ(app.recording().calls(),
            (std::vector<DesktopCall>{{"open_default", {"https://example.com/"}}}));

  auto refused = invoke(family, app, "open_url", {{"url", "HTTPS://example.com/"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Not allowed to open url HTTPS://example.com/");
  // The program's scope has no path entries: every path is refused.
  auto path = invoke(family, app, "open_path", {{"path", "/tmp"}});
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.message(), "Not allowed to open path /tmp");
  auto root = invoke(family, app, "reveal_item_in_dir", {{"paths", Json::array({"/"})}});
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.message(), "Path doesn't have a parent: /");
  EXPECT_EQ(app.recording().calls().size(), 1u);
}

TEST(LinkOpener, SetupInstallsTheShellsHandlerForLinksThatLeaveTheWindow) {
  TestContext app;
  EXPECT_EQ(app.external_link_handler(), nullptr);
  make_link_opener(true)->setup(app);
  auto handler = app.external_link_handler();
  ASSERT_NE(handler, nullptr);
  // The program's policy: mail, phone and web addresses, exactly as written.
  EXPECT_TRUE(handler->open("mailto:office@school.example").ok());
  EXPECT_TRUE(handler->open("https://other.school.example/").ok());
  auto refused = handler->open("web+roster://class/3b");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Not allowed to open url web+roster://class/3b");
  EXPECT_EQ(app.recording().calls(),
            (std::vector<DesktopCall>{{"open_default", {"mailto:office@school.example"}},
                                      {"open_default", {"https://other.school.example/"}}}));
}

}  // namespace
}  // namespace tavrel::opener
