#include "opener/reveal_items.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "recording_desktop.h"
#include "temp_dir.h"

namespace tavrel::opener {
namespace {

using testing::DesktopCall;
using testing::RecordingDesktop;
using testing::TempDir;

TEST(RevealItems, GroupsByFolderInGivenOrderKeepingDuplicates) {
  TempDir dir;
  const std::string a = dir.file("one/a.txt");
  const std::string b = dir.file("one/b.txt");
  const std::string c = dir.file("two/c.txt");
  const std::string sub = dir.folder("one/sub");
  RecordingDesktop desktop;
  ASSERT_TRUE(reveal_items(desktop, {b, c, a, b, sub}).ok());
  const std::vector<DesktopCall> expected = {
      {"show_items", {dir.path() + "/one", b, a, b, sub}},
      {"show_items", {dir.path() + "/two", c}},
  };
  EXPECT_EQ(desktop.calls(), expected);
}

TEST(RevealItems, NormalisesRelativeAndDottedPathsByText) {
  TempDir dir;
  const std::string a = dir.file("one/a.txt");
  dir.folder("two");
  std::filesystem::create_directory_symlink(dir.path() + "/one", dir.path() + "/two/link");
  testing::CurrentDirectory in_dir(dir.path() + "/two");
  RecordingDesktop desktop;
  // "link/a.txt" exists through the link; the folder stays the link's, not its target's.
  ASSERT_TRUE(reveal_items(desktop, {"../one/./a.txt", "link/a.txt", "link/../link/a.txt/"}).ok());
  const std::vector<DesktopCall> expected = {
      {"show_items", {dir.path() + "/one", a}},
      {"show_items",
       {dir.path() + "/two/link", dir.path() + "/two/link/a.txt", dir.path() + "/two/link/a.txt"}},
  };
  EXPECT_EQ(desktop.calls(), expected);
}

TEST(RevealItems, EmptyListShowsNothing) {
  RecordingDesktop desktop;
  EXPECT_TRUE(reveal_items(desktop, {}).ok());
  EXPECT_TRUE(desktop.calls().empty());
}

TEST(RevealItems, AnyBadPathFailsBeforeAnythingIsShown) {
  TempDir dir;
  const std::string good = dir.file("a.txt");
  const std::string missing = dir.path() + "/missing.txt";
  const std::string dangling = dir.path() + "/dangling";
  std::filesystem::create_symlink(dir.path() + "/nowhere", dangling);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{good, "/"}, "Path doesn't have a parent: /"},
      {{good, "/.."}, "Path doesn't have a parent: /"},
      {{good, "//./"}, "Path doesn't have a parent: /"},
      {{good, missing}, "path doesn't exist"},
      {{good, dangling}, "path doesn't exist"},  // links are followed
      {{good, ""}, "cannot make an empty path absolute"},
      {{good, std::string("/tmp\0/x", 7)}, "strings passed to the system cannot contain NULs"},
      // Every path is normalised before any is grouped: the later empty path is reported, not
      // the earlier root.
      {{"/", ""}, "cannot make an empty path absolute"},
      {{"/", missing}, "path doesn't exist"},
  };
  for (const auto& [paths, message] : cases) {
    RecordingDesktop desktop;
    auto result = reveal_items(desktop, paths);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), message);
    EXPECT_TRUE(desktop.calls().empty()) << message;
  }
}

TEST(RevealItems, StopsAtTheFirstGroupThatFails) {
  TempDir dir;
  const std::string a = dir.file("one/a.txt");
  const std::string b = dir.file("two/b.txt");
  const std::string c = dir.file("three/c.txt");
  RecordingDesktop desktop;
  desktop.fail_from(1, "The name is not activatable");
  auto result = reveal_items(desktop, {a, b, c});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "The name is not activatable");
  EXPECT_EQ(desktop.calls().size(), 2u);
}

}  // namespace
}  // namespace tavrel::opener
