/*
 * Checks which service addresses are accepted and which reason is given for a refusal. A row holds
 * an address and a part of the expected message, and an empty part means the address must be
 * accepted. Three kinds of refusal are told apart: text that is not a URL, a URL of the wrong
 * form, and a host that yields no application identifier.
 */
#include "description/service_address_check.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tavrel::description {
namespace {

struct AddressCase {
  std::string_view address;
  std::string_view refusal;  // a part of the refusal's text; empty: accepted
};

class ServiceAddressCheck : public testing::TestWithParam<AddressCase> {};

TEST_P(ServiceAddressCheck, RefusesWhatTheStartUpRefuses) {
  const Result<void> checked = check_service_address(GetParam().address);
  if (GetParam().refusal.empty()) {
    EXPECT_TRUE(checked.ok()) << checked.message();
  } else {
    ASSERT_FALSE(checked.ok()) << GetParam().address;
    // Looks for a part of the message, so the wording around it may change without breaking the
    // rows.
    EXPECT_NE(checked.message().find(GetParam().refusal), std::string::npos) << checked.message();
  }
}

// Shared by all rows refused for their form, so a change of that wording is made here once.
constexpr std::string_view kForm = "it must be https://<host>/";

// Plain http needs "localhost" as a whole last label with two labels before it. "demolocalhost"
// has no dot in front of it, and "localhost.example" does not end there. A port goes with this
// http form alone: the https address on port 47291 is refused. The last row has the right form,
// but its first label is empty, so it fails on the identifier instead.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ServiceAddressCheck,
    testing::Values(
        AddressCase{"https://tavrel.school.example/", ""},
        AddressCase{"https://app.school.localhost/", ""},
        AddressCase{"https://Tavrel.School.Example/", ""},
        // Each of these parses, then fails every start.
        AddressCase{"https://localhost/", "invalid application identifier"},
        AddressCase{"https://127.0.0.1/", "invalid application identifier"},
        AddressCase{"https://[::1]/", "invalid application identifier"},
        AddressCase{"https://school./", "invalid application identifier"},
        // And these never parse.
        AddressCase{"https://exa mple/", "it is not a URL"},
        AddressCase{"https://a.b:99999/", "it is not a URL"}, AddressCase{"", "it is not a URL"},
        // Parse, but are not the address of a service's start page.
        AddressCase{"http://tavrel.school.example/", kForm},
        AddressCase{"https://tavrel.school.example:8443/", kForm},
        AddressCase{"https://user@tavrel.school.example/", kForm},
        AddressCase{"https://tavrel.school.example/app/", kForm},
        AddressCase{"https://tavrel.school.example/?a", kForm},
        AddressCase{"https://tavrel.school.example/#a", kForm},
        // A service on loopback: plain http on a port of its own, under a name
        // with two labels before "localhost".
        AddressCase{"http://tavrel.demo.localhost:47291/", ""},
        AddressCase{"http://tavrel.demo.localhost/", ""},
        AddressCase{"http://Tavrel.Demo.LOCALHOST:8080/", ""},
        AddressCase{"http://demo.localhost:47291/", kForm},
        AddressCase{"http://localhost:47291/", kForm},
        AddressCase{"http://127.0.0.1:47291/", kForm}, AddressCase{"http://[::1]:47291/", kForm},
        AddressCase{"http://tavrel.demo.localhost.example/", kForm},
        AddressCase{"http://tavrel.demolocalhost:47291/", kForm},
        AddressCase{"http://tavrel.demo.localhost:47291/app/", kForm},
        AddressCase{"http://user@tavrel.demo.localhost:47291/", kForm},
        AddressCase{"http://tavrel.demo.localhost:47291/?a", kForm},
        AddressCase{"https://tavrel.demo.localhost:47291/", kForm},
        AddressCase{"http://.demo.localhost:47291/", "invalid application identifier"}));

}  // namespace
}  // namespace tavrel::description
