// The engine check against the real registry of the Wine prefix: the per-user registration.

#include "shell/platform/win32/engine_check.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace tavrel::shell::win32 {
namespace {

// These tests write or delete this per-user key in the real registry, then compare the answer of
// runtime_registered(); teardown deletes it so no version reaches the next test.
constexpr wchar_t kClientKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

class UserRegistration : public ::testing::Test {
 protected:
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kClientKey); }
  void register_version(const std::wstring& version) {
    // The size is in bytes and includes the terminator: 13 characters give (13 + 1) * 2 = 28.
    const auto bytes = static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kClientKey, L"pv", REG_SZ, version.c_str(), bytes),
              ERROR_SUCCESS);
  }
};

TEST_F(UserRegistration, MissingWithoutARegistration) {
  // Teardown cleans up only after a test, so a key already present must go first.
  RegDeleteTreeW(HKEY_CURRENT_USER, kClientKey);
  EXPECT_FALSE(runtime_registered());
}

TEST_F(UserRegistration, AVersionRegisteredForTheUserCounts) {
  struct Row {
    const wchar_t* version;
    bool registered;
  };
  // Each row overwrites the same value, so the false rows cover a present key.
  for (const Row& row : {Row{L"120.0.2210.91", true}, Row{L"0.0.0.0", false}, Row{L"", false}}) {
    register_version(row.version);
    EXPECT_EQ(runtime_registered(), row.registered) << std::wstring(row.version).size();
  }
}

}  // namespace
}  // namespace tavrel::shell::win32
