#include "opener/open_target.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "recording_desktop.h"
#include "temp_dir.h"

namespace tavrel::opener {
namespace {

using testing::DesktopCall;
using testing::RecordingDesktop;
using testing::TempDir;

TEST(OpenTarget, WhereEachTargetGoes) {
  TempDir dir;
  const std::string folder = dir.folder("docs/sub");
  const std::string file = dir.file("docs/a.txt");
  std::filesystem::create_directory_symlink(folder, dir.path() + "/link");
  testing::CurrentDirectory in_dir(dir.path());

  struct Case {
    std::string target;
    std::optional<std::string> program;
    DesktopCall expected;
  };
  const Case cases[] = {
      {"https://example.com/x", {}, {"open_default", {"https://example.com/x"}}},
      {"https://example.com/x", "inAppBrowser", {"open_default", {"https://example.com/x"}}},
      {"mailto:a@b.example?subject=Hi", {}, {"open_default", {"mailto:a@b.example?subject=Hi"}}},
      {"tel:+1555", {}, {"open_default", {"tel:+1555"}}},
      // A named program gets the target unchanged as its one argument.
      {"https://example.com", "firefox", {"launch", {"firefox", "https://example.com"}}},
      {"docs/a.txt", "gedit", {"launch", {"gedit", "docs/a.txt"}}},
      {"docs", "nautilus", {"launch", {"nautilus", "docs"}}},
      // Directories, links followed, opened by their lexical absolute path.
      {folder, {}, {"open_folder", {folder}}},
      {"docs/./sub/", {}, {"open_folder", {folder}}},
      {"link", "inAppBrowser", {"open_folder", {dir.path() + "/link"}}},
      {"link/..", {}, {"open_folder", {dir.path()}}},
      // Files go to the default handler for their type, by absolute path.
      {file, {}, {"open_default", {file}}},
      {"docs/../docs/a.txt", {}, {"open_default", {file}}},
      {"missing.txt", {}, {"open_default", {dir.path() + "/missing.txt"}}},
  };
  for (const Case& c : cases) {
    RecordingDesktop desktop;
    ASSERT_TRUE(open_target(desktop, c.target, c.program).ok()) << c.target;
    EXPECT_EQ(desktop.calls(), std::vector<DesktopCall>{c.expected}) << c.target;
  }
}

TEST(OpenTarget, RefusesNulsAndPassesFailuresOn) {
  RecordingDesktop desktop;
  auto with_nul = open_target(desktop, std::string("https://a\0b", 11), std::nullopt);
  ASSERT_FALSE(with_nul.ok());
  EXPECT_EQ(with_nul.message(), "strings passed to the system cannot contain NULs");
  auto program_nul = open_target(desktop, "https://a", std::string("fire\0fox", 8));
  ASSERT_FALSE(program_nul.ok());
  EXPECT_EQ(program_nul.message(), "strings passed to the system cannot contain NULs");
  auto empty = open_target(desktop, "", std::nullopt);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.message(), "cannot make an empty path absolute");
  EXPECT_TRUE(desktop.calls().empty());

  desktop.fail_from(0, "Failed to execute child process");
  auto failed = open_target(desktop, "https://a", std::string("nothing-here"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "Failed to execute child process");
}

TEST(OpenTarget, UriSchemes) {
  for (const char* text : {"https:", "mailto:x", "a:", "web+app:x", "x-y.z+1:rest"}) {
    EXPECT_TRUE(has_uri_scheme(text)) << text;
  }
  for (const char* text : {"", ":x", "1a:x", "/abs:x", "rel/a:b", "a b:c", "no-colon"}) {
    EXPECT_FALSE(has_uri_scheme(text)) << text;
  }
}

}  // namespace
}  // namespace tavrel::opener
