// The system seam against the real system: the same cases on every system it is built for.

#include "base/system/system.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tavrel::system {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with its content at the end.
class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    root_ = fs::temp_directory_path() / ("system-test-" + std::to_string(seed()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string file(const std::string& name, const std::string& content = "x") {
    std::ofstream(root_ / name) << content;
    return (root_ / name).string();
  }
  fs::path root_;
};

TEST(SystemRandom, FillsEveryByteAndDiffersBetweenCalls) {
  // 64 bytes of zeros or of one repeated draw are not what a random source gives.
  std::array<unsigned char, 64> first{};
  std::array<unsigned char, 64> second{};
  ASSERT_EQ(fill_random(first), 0);
  ASSERT_EQ(fill_random(second), 0);
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<unsigned char, 64>{}));
}

TEST(SystemErrors, DescriptionEndsWithTheCode) {
  // The text is the system's own; only the code is ours to check.
  const std::string text = describe_error(2);
  ASSERT_GT(text.size(), std::string(" (os error 2)").size());
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  EXPECT_NE(text.find_first_not_of(' '), text.size() - std::string(" (os error 2)").size());
}

struct ThreadSeen {
  std::size_t reservation = 0;
  std::string name;
  bool main = true;
};

TEST(SystemThreads, StartsWithTheGivenReservationAndName) {
  for (std::size_t reservation : {std::size_t{8388608}, std::size_t{16} << 20}) {
    ThreadSeen seen;
    ThreadHandle handle;
    ASSERT_EQ(start_thread(
                  handle, reservation,
                  [](void* out) {
                    auto& record = *static_cast<ThreadSeen*>(out);
                    set_current_thread_name("seam-test");
                    record.reservation = current_thread_stack_reservation();
                    record.name = current_thread_name().value_or("");
                    record.main = is_main_thread();
                  },
                  &seen),
              0);
    ASSERT_EQ(join_thread(handle), 0);
    EXPECT_EQ(seen.reservation, reservation);
    EXPECT_EQ(seen.name, "seam-test");
    EXPECT_FALSE(seen.main);
  }
  EXPECT_TRUE(is_main_thread());
}

TEST(SystemThreads, JoinWaitsForTheEnd) {
  std::atomic<int> steps{0};
  ThreadHandle handle;
  ASSERT_EQ(start_thread(
                handle, 1 << 20,
                [](void* out) {
                  auto& count = *static_cast<std::atomic<int>*>(out);
                  for (int i = 0; i < 100000; ++i)
                    count.fetch_add(1, std::memory_order_relaxed);
                },
                &steps),
            0);
  ASSERT_EQ(join_thread(handle), 0);
  EXPECT_EQ(steps.load(), 100000);
}

TEST_F(Scratch, QueryTellsFoldersFromFilesAndFailsOnMissingNames) {
  const std::string regular = file("a.txt");
  FileKind kind{};
  ASSERT_EQ(query_file(root_.string(), kind), 0);
  EXPECT_EQ(kind, FileKind::Directory);
  ASSERT_EQ(query_file(regular, kind), 0);
  EXPECT_EQ(kind, FileKind::Other);
  EXPECT_NE(query_file((root_ / "missing").string(), kind), 0);
  EXPECT_NE(query_file((root_ / "missing" / "deeper").string(), kind), 0);
}

TEST_F(Scratch, RenameRefusesATakenNameAndSaysSo) {
  const std::string from = file("from.txt", "new");
  const std::string taken = file("taken.txt", "old");
  const ErrorCode refused = rename_no_replace(from, taken);
  ASSERT_NE(refused, 0);
  EXPECT_TRUE(is_name_taken(refused)) << describe_error(refused);
  std::string kept;
  std::ifstream(taken) >> kept;
  EXPECT_EQ(kept, "old");

  const std::string free_name = (root_ / "free.txt").string();
  ASSERT_EQ(rename_no_replace(from, free_name), 0);
  EXPECT_FALSE(fs::exists(from));
  std::string moved;
  std::ifstream(free_name) >> moved;
  EXPECT_EQ(moved, "new");

  const ErrorCode missing = rename_no_replace((root_ / "gone").string(), free_name + ".2");
  EXPECT_NE(missing, 0);
  EXPECT_FALSE(is_name_taken(missing));
}

TEST_F(Scratch, CurrentDirectoryIsTheFolderMadeCurrent) {
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  std::string folder;
  const ErrorCode code = current_directory(folder);
  fs::current_path(before);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(fs::equivalent(folder, root_)) << folder;
}

}  // namespace
}  // namespace tavrel::system
