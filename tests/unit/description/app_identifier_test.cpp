/*
 * Derives an application identifier from a service address and compares it with a table of
 * expected results. The same table drives two tests: one calls the program's own function, the
 * other, built when a CMake command is configured, runs the build's script through a shell. A row
 * with an empty identifier must be refused by both, and a flagged row by the script alone.
 */
#include "description/app_identifier.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace tavrel::description {
namespace {

struct IdentifierCase {
  std::string_view service_address;
  std::string_view identifier;  // empty: the address has no identifier
  // The build's copy (cmake/TavrelIdentifier.cmake) reads ASCII hosts only and refuses others.
  bool build_refuses = false;
};

class AppIdentifier : public testing::TestWithParam<IdentifierCase> {};

TEST_P(AppIdentifier, FollowsTheHostName) {
  const Result<url::Url> address = url::parse(GetParam().service_address);
  ASSERT_TRUE(address.ok()) << address.message();
  const Result<std::string> identifier = app_identifier_for(*address);
  if (GetParam().identifier.empty()) {
    ASSERT_FALSE(identifier.ok()) << *identifier;
    // The refusal has to name the host, so that its reader can tell which address was meant.
    EXPECT_NE(identifier.message().find(address->hostname()), std::string::npos)
        << identifier.message();
  } else {
    ASSERT_TRUE(identifier.ok()) << identifier.message();
    EXPECT_EQ(*identifier, GetParam().identifier);
  }
}

#ifdef TAVREL_CMAKE_COMMAND
// What the build computes before the program exists (the Windows resources' company, the desktop
// files' names) comes from cmake/TavrelIdentifier.cmake: it agrees with the program or stops.
TEST_P(AppIdentifier, BuildComputesTheSameIdentifier) {
  const std::string_view address = GetParam().service_address;
  // The address is placed between single quotes in a shell command, and an apostrophe would end
  // the quoting early.
  ASSERT_EQ(address.find('\''), std::string_view::npos);
  // CMake needs the -D definition before -P, or the script would not see it. Error output is
  // discarded, so just standard output is compared.
  const std::string command = std::string(TAVREL_CMAKE_COMMAND) +
                              " '-DADDRESS=" + std::string(address) + "' -P '" + TAVREL_SOURCE_DIR +
                              "/cmake/TavrelIdentifier.cmake' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 256> chunk{};
  // A read returns at most 255 characters, so longer output is joined from several chunks.
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr)
    output += chunk.data();
  // Closing waits for the command and gives its exit status, which is 0 on success.
  const int status = pclose(pipe);
  if (GetParam().identifier.empty() || GetParam().build_refuses) {
    EXPECT_NE(status, 0) << output;
    EXPECT_EQ(output, "");
  } else {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, std::string(GetParam().identifier) + "\n");
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(
    Hosts, AppIdentifier,
    testing::Values(
        IdentifierCase{"https://tavrel.school.example/", "com.tavrel.school"},
        IdentifierCase{"https://app.school.localhost/", "com.app.school"},
        IdentifierCase{"https://Tavrel.School.Example/", "com.tavrel.school"},
        IdentifierCase{"https://a.b/", "com.a.b"},
        IdentifierCase{"https://www.tavrel.school.example/", "com.www.tavrel"},
        IdentifierCase{"https://b\xc3\xbc"
                       "cher.example.org/",
                       "com.xn--bcher-kva.example", true},
        IdentifierCase{"https://xn--bcher-kva.example.org/", "com.xn--bcher-kva.example"},
        IdentifierCase{"https://user:pw@Tavrel.School.Example:8443/a?b#c", "com.tavrel.school"},
        IdentifierCase{"http://tavrel.demo.localhost:47291/", "com.tavrel.demo"},
        IdentifierCase{"https://tavrel.school.example./", "com.tavrel.school"},
        // No domain of two labels: no identifier.
        IdentifierCase{"https://localhost/", ""}, IdentifierCase{"https://127.0.0.1/", ""},
        IdentifierCase{"https://[::1]/", ""}, IdentifierCase{"https://school./", ""},
        IdentifierCase{"https://0x7f.1/", ""}, IdentifierCase{"https://a..b/", ""}));

}  // namespace
}  // namespace tavrel::description
