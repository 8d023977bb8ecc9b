// The engine check: a library version with what the shell needs, and every helper program
// present and executable.

#include "shell/platform/gtk/engine_presence.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tavrel::shell::gtk {
namespace {

namespace fs = std::filesystem;

// Pins two independent checks: the version cut-off, tried with plain numbers, and the helper
// lookup, tried against a real folder on disk. The fixture gives each folder test an empty
// directory, the test puts stub helpers in it, and the check receives only the folder's path.
TEST(EngineVersion, FromTwoFortyOn) {
  struct Case {
    unsigned major;
    unsigned minor;
    bool supported;
  };
  // The minor number decides only when the major is 2: 3.0 passes although 0 is below 40, and 1.99
  // fails although 99 is above it.
  for (const Case& c : {Case{2, 40, true}, Case{2, 50, true}, Case{3, 0, true}, Case{2, 39, false},
                        Case{2, 4, false}, Case{1, 99, false}, Case{0, 0, false}}) {
    EXPECT_EQ(engine_version_supported(c.major, c.minor), c.supported) << c.major << "." << c.minor;
  }
}

class EnginePresence : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("engine-presence-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void helper(const std::string& name, fs::perms perms) {
    // The temporary stream closes at the end of this statement, so the content is written before
    // the permissions change.
    std::ofstream(dir_ / name) << "#!/bin/sh\n";
    fs::permissions(dir_ / name, perms);
  }

  fs::path dir_;
};

constexpr auto kExecutable = fs::perms::owner_all;
constexpr auto kNotExecutable = fs::perms::owner_read | fs::perms::owner_write;

TEST_F(EnginePresence, AllHelpersExecutable) {
  helper("WebKitWebProcess", kExecutable);
  helper("WebKitNetworkProcess", kExecutable);
  EXPECT_TRUE(engine_helpers_present(dir_.string()));
}

TEST_F(EnginePresence, OneHelperMissing) {
  helper("WebKitWebProcess", kExecutable);
  EXPECT_FALSE(engine_helpers_present(dir_.string()));
}

TEST_F(EnginePresence, HelperNotExecutable) {
  helper("WebKitWebProcess", kExecutable);
  helper("WebKitNetworkProcess", kNotExecutable);
  EXPECT_FALSE(engine_helpers_present(dir_.string()));
}

TEST_F(EnginePresence, HelperIsADirectory) {
  helper("WebKitWebProcess", kExecutable);
  // A directory normally carries execute bits too, so a check of those bits alone would accept it.
  fs::create_directory(dir_ / "WebKitNetworkProcess");
  EXPECT_FALSE(engine_helpers_present(dir_.string()));
}

TEST_F(EnginePresence, MissingOrEmptyFolder) {
  EXPECT_FALSE(engine_helpers_present((dir_ / "nowhere").string()));
  EXPECT_FALSE(engine_helpers_present(""));
}

}  // namespace
}  // namespace tavrel::shell::gtk
