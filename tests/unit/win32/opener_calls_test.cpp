// The opener's Windows calls against real files and the real shell of the Wine prefix. The
// system's own texts differ between systems: where the system writes the text, the code is
// compared.

#include "shell/platform/win32/opener_calls.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "base/system/wide_text.h"

namespace tavrel::shell::win32 {
namespace {

namespace fs = std::filesystem;

// The helper program, as the prefix sees it.
std::wstring helper_path() {
  std::wstring path = L"Z:" + system::widen(TAVREL_TEST_HELPER_PATH);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for a program the shell started to write its record.
std::string wait_for_record(const fs::path& file) {
  for (int i = 0; i < 200 && read_all(file).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return read_all(file);
}

class OpenerCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    root_ = fs::temp_directory_path() / ("opener-calls-" + std::to_string(seed()));
    fs::create_directories(root_ / "folder");
    std::ofstream(root_ / "folder" / "a.txt") << "a";
    std::ofstream(root_ / "folder" / "b.txt") << "b";
    record_ = root_ / "record.txt";
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"tavrel-test");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A URL scheme whose handler records what it was given.
  void register_recording_scheme() {
    const std::wstring command =
        L"\"" + helper_path() + L"\" record \"" + record_.wstring() + L"\" \"%1\"";
    const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    // The classes root itself: Wine reads URL handlers there, not among the user's classes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, L"tavrel-test", L"URL Protocol", REG_SZ, L"",
                              sizeof(wchar_t)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, L"tavrel-test\\shell\\open\\command", nullptr,
                              REG_SZ, command.c_str(), bytes),
              ERROR_SUCCESS);
  }
  std::string path(const std::string& relative) const { return (root_ / relative).string(); }

  fs::path root_;
  fs::path record_;
};

TEST_F(OpenerCalls, AUrlGoesToTheHandlerOfItsScheme) {
  register_recording_scheme();
  ASSERT_TRUE(open_target("tavrel-test:class/7?x=1", std::nullopt));
  EXPECT_EQ(wait_for_record(record_), "tavrel-test:class/7?x=1\n");
}

TEST_F(OpenerCalls, ANamedProgramGetsTheTargetAsItsOneArgument) {
  // Spaces, quotes and backslashes before a quote survive the command line.
  const std::string target = R"(a "quoted" name \" and\ end\)";
  SetEnvironmentVariableW(L"TAVREL_RECORD_FILE", record_.wstring().c_str());
  const auto opened = open_target(target, system::narrow(helper_path()));
  ASSERT_TRUE(opened) << opened.message();
  EXPECT_EQ(wait_for_record(record_), target + "\n");
  SetEnvironmentVariableW(L"TAVREL_RECORD_FILE", nullptr);
}

// Without mask flags the system may report a failed start in a message box of its own, owned by
// the calling process, which would wait for a user; this closes it if it appears, for as long as
// the call runs: the box may take long to appear on a busy machine, and the call returns only
// once it is closed.
class SystemErrorBoxCloser {
 public:
  SystemErrorBoxCloser()
      : thread_([this] {
          while (!done_) {
            EnumWindows(&close_if_ours, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~SystemErrorBoxCloser() {
    done_ = true;
    thread_.join();
  }

 private:
  static BOOL CALLBACK close_if_ours(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t class_name[16] = {};
    GetClassNameW(window, class_name, 16);
    if (process != GetCurrentProcessId() || std::wstring(class_name) != L"#32770" ||
        !IsWindowVisible(window)) {
      return TRUE;
    }
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return FALSE;
  }
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST_F(OpenerCalls, AMissingProgramFailsWithTheSystemsError) {
  const SystemErrorBoxCloser closer;
  const auto opened = open_target("x", path("no-such-program.exe"));
  ASSERT_FALSE(opened);
  // The thread's last error as the call left it: Windows sets the code of the missing file; Wine
  // clears it while reporting the failure in its own box, so only the form is checked.
  EXPECT_NE(opened.message().find(" (os error "), std::string::npos) << opened.message();
  EXPECT_TRUE(opened.message().ends_with(")")) << opened.message();
}

TEST_F(OpenerCalls, TheDesktopLaunchesAndOpensWithTheSameCalls) {
  register_recording_scheme();
  const auto desktop = make_desktop();
  ASSERT_TRUE(desktop->open_default("tavrel-test:desktop"));
  EXPECT_EQ(wait_for_record(record_), "tavrel-test:desktop\n");
  std::filesystem::remove(record_);
  SetEnvironmentVariableW(L"TAVREL_RECORD_FILE", record_.wstring().c_str());
  const auto launched = desktop->launch(system::narrow(helper_path()), "one argument");
  SetEnvironmentVariableW(L"TAVREL_RECORD_FILE", nullptr);
  ASSERT_TRUE(launched) << launched.message();
  EXPECT_EQ(wait_for_record(record_), "one argument\n");
  // Every call refuses a NUL before the system sees the text.
  const std::string nul("a\0b", 3);
  EXPECT_EQ(desktop->launch(nul, "x").message(), kWideNulText);
  EXPECT_EQ(desktop->launch("x", nul).message(), kWideNulText);
  EXPECT_EQ(desktop->open_default(nul).message(), kWideNulText);
  EXPECT_EQ(desktop->open_folder(nul).message(), kWideNulText);
  EXPECT_EQ(desktop->show_items(path("folder"), {nul}).message(), kWideNulText);
  EXPECT_EQ(desktop->show_items(nul, {}).message(), kWideNulText);
}

TEST_F(OpenerCalls, NulsAreRefusedBeforeTheSystemIsAsked) {
  EXPECT_EQ(open_target(std::string("a\0b", 3), std::nullopt).message(), kWideNulText);
  EXPECT_EQ(reveal_items({std::string("C:\\a\0b", 6)}).message(), kWideNulText);
  EXPECT_EQ(reveal_items({std::string("\\\\?\\C:\\a\0b", 10)}).message(), kWideNulText);
}

TEST_F(OpenerCalls, RevealNormalisesEachPath) {
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  const auto relative = normalize_reveal_path("folder\\..\\folder\\a.txt");
  fs::current_path(before);
  ASSERT_TRUE(relative) << relative.message();
  EXPECT_TRUE(fs::equivalent(*relative, root_ / "folder" / "a.txt")) << *relative;
  EXPECT_EQ(relative->find(".."), std::string::npos) << *relative;

  const auto verbatim = normalize_reveal_path("\\\\?\\C:\\windows");
  ASSERT_TRUE(verbatim) << verbatim.message();
  EXPECT_EQ(*verbatim, "C:\\windows");

  EXPECT_EQ(normalize_reveal_path("").message(), "cannot make an empty path absolute");
  EXPECT_EQ(normalize_reveal_path(path("folder\\missing.txt")).message(), "path doesn't exist");
}

TEST_F(OpenerCalls, RevealFailsWholeBeforeShowingAnything) {
  EXPECT_EQ(reveal_items({path("folder\\a.txt"), "C:\\"}).message(),
            "Path doesn't have a parent: C:\\");
  EXPECT_EQ(reveal_items({path("folder\\a.txt"), ""}).message(),
            "cannot make an empty path absolute");
  EXPECT_EQ(reveal_items({path("folder\\a.txt"), path("nothing")}).message(), "path doesn't exist");
  EXPECT_TRUE(reveal_items({}));
}

// The folder windows that this opens keep the test's output streams open: tests/unit/win32 runs
// this case on its own with its output in a file.
TEST_F(OpenerCalls, RevealAndOpenFolderSucceedOnRealFiles) {
  EXPECT_TRUE(reveal_items({path("folder\\a.txt"), path("folder\\b.txt"), path("folder")}));
  EXPECT_TRUE(open_target(path("folder"), std::nullopt));
}

}  // namespace
}  // namespace tavrel::shell::win32
