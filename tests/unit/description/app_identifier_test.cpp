#include "description/app_identifier.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tavrel::description {
namespace {

struct IdentifierCase {
  std::string_view service_address;
  std::string_view identifier;  // empty: the address has no identifier
};

class AppIdentifier : public testing::TestWithParam<IdentifierCase> {};

TEST_P(AppIdentifier, FollowsTheHostName) {
  const Result<url::Url> address = url::parse(GetParam().service_address);
  ASSERT_TRUE(address.ok()) << address.message();
  const Result<std::string> identifier = app_identifier_for(*address);
  if (GetParam().identifier.empty()) {
    ASSERT_FALSE(identifier.ok()) << *identifier;
    EXPECT_NE(identifier.message().find(address->hostname()), std::string::npos)
        << identifier.message();
  } else {
    ASSERT_TRUE(identifier.ok()) << identifier.message();
    EXPECT_EQ(*identifier, GetParam().identifier);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, AppIdentifier,
    testing::Values(IdentifierCase{"https://tavrel.school.example/", "com.tavrel.school"},
                    IdentifierCase{"https://app.school.localhost/", "com.app.school"},
                    IdentifierCase{"https://Tavrel.School.Example/", "com.tavrel.school"},
                    IdentifierCase{"https://a.b/", "com.a.b"},
                    IdentifierCase{"https://www.tavrel.school.example/", "com.www.tavrel"},
                    IdentifierCase{"https://b\xc3\xbc"
                                   "cher.example.org/",
                                   "com.xn--bcher-kva.example"},
                    // No domain of two labels: no identifier.
                    IdentifierCase{"https://localhost/", ""},
                    IdentifierCase{"https://127.0.0.1/", ""}, IdentifierCase{"https://[::1]/", ""},
                    IdentifierCase{"https://school./", ""}));

}  // namespace
}  // namespace tavrel::description
