// The description's values, field by field, in the description's order.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "description/app_identifier.h"
#include "description/app_identity.h"
#include "description/build_description.h"

namespace tavrel::description {
namespace {

// The long description, spelled out byte by byte (UTF-8) so that the test does not depend on how
// its own source text is read.
const std::string kExpectedDescription =
    "Tavrel \xE2\x80\x94 "
    "\xE8\x80\x81\xE5\xB8\x88\xE7\x9A\x84\xE7\x8F\xAD\xE7\xBA\xA7\xE7\xAE\xA1\xE7\x90\x86"
    "\xE5\x8A\xA9\xE6\x89\x8B\xEF\xBC\x88\xE7\x82\xB9\xE5\x90\x8D / "
    "\xE7\x8F\xAD\xE7\xBA\xA7\xE7\xAE\xA1\xE7\x90\x86 / "
    "\xE5\xAE\xB6\xE6\xA0\xA1\xE5\x88\x86\xE4\xBA\xAB\xEF\xBC\x89";

// Both scripts are views of string literals, which live for the whole program, so their addresses
// can be compared later. Their contents differ, so a swapped order would show.
constexpr std::string_view kFirstScript = "window.first = 1;";
constexpr std::string_view kSecondScript = "window.second = 2;";

// Builds one description for the whole suite and hands it to the tests as a const reference, so no
// test can alter through it what another one sees.
class Description : public testing::Test {
 protected:
  // GoogleTest calls this once before the suite's first test, so the pointer is set by the time a
  // test body asks for the description.
  static void SetUpTestSuite() {
    description_ = new AppDescription(build_description({kFirstScript, kSecondScript}).value());
  }
  static void TearDownTestSuite() {
    delete description_;
    // Cleared so that no dangling pointer stays behind when the suite has ended.
    description_ = nullptr;
  }
  static const AppDescription& d() { return *description_; }

 private:
  static inline const AppDescription* description_ = nullptr;
};

TEST_F(Description, Identity) {
  EXPECT_EQ(d().display_name, "Tavrel");
  EXPECT_EQ(d().version, "0.1.1");
  EXPECT_EQ(d().package_name, "tavrel");
  EXPECT_EQ(d().description, kExpectedDescription);
  EXPECT_EQ(d().authors, "");
}

TEST_F(Description, AppIdentifierIsComAndTheFirstTwoHostLabels) {
  // Computed from the description's own address, so this part holds for whatever address is built
  // in. The fixed example at the end pins the rule itself.
  const Result<std::string> expected = app_identifier_for(d().service_address);
  ASSERT_TRUE(expected.ok()) << expected.message();
  EXPECT_EQ(d().app_identifier, *expected);
  // Three lower-case ASCII labels.
  ASSERT_EQ(std::count(d().app_identifier.begin(), d().app_identifier.end(), '.'), 2);
  EXPECT_TRUE(d().app_identifier.starts_with("com."));
  for (char c : d().app_identifier) {
    EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.') << c;
  }
  // The rule on the default address.
  const AppDescription standard =
      build_description_from(
          {.service_address = "https://tavrel.school.example/", .version = kVersionText}, {})
          .value();
  // The last host label is dropped: "tavrel" and "school" follow "com", and "example" is left out.
  EXPECT_EQ(standard.app_identifier, "com.tavrel.school");
}

TEST_F(Description, PackageInformation) {
  const PackageInformation& info = d().package_info;
  // This name is the display form with a capital; the package name below is lower-case.
  EXPECT_EQ(info.name, "Tavrel");
  EXPECT_EQ(info.version.major, 0u);
  EXPECT_EQ(info.version.minor, 1u);
  EXPECT_EQ(info.version.patch, 1u);
  EXPECT_TRUE(info.version.pre_release.empty());
  EXPECT_TRUE(info.version.build.empty());
  // The parts 0, 1 and 1 must also join back into the same text, with no suffix for the empty
  // pre-release and build parts.
  EXPECT_EQ(info.version.to_string(), "0.1.1");
  EXPECT_EQ(info.authors, "");
  EXPECT_EQ(info.description, kExpectedDescription);
  EXPECT_EQ(info.package_name, "tavrel");
}

TEST_F(Description, ServiceAddressHasTheFixedForm) {
  const url::Url& address = d().service_address;
  EXPECT_EQ(address.href(), kServiceAddressText);
  EXPECT_EQ(address.scheme(), "https");
  EXPECT_EQ(address.host_type(), url::HostType::Domain);
  EXPECT_EQ(address.username(), "");
  EXPECT_EQ(address.password(), "");
  // Port, query and fragment are checked for absence, which is stricter than being empty: an
  // address ending in a bare "?" would have an empty query.
  EXPECT_FALSE(address.port_number().has_value());
  EXPECT_EQ(address.pathname(), "/");
  EXPECT_FALSE(address.query().has_value());
  EXPECT_FALSE(address.fragment().has_value());
}

TEST_F(Description, WindowsAreJustMain) {
  // Asserted rather than expected, because the next line reads the first element.
  ASSERT_EQ(d().window_specs.size(), 1u);
  EXPECT_EQ(d().window_specs[0].label, "main");
}

TEST_F(Description, PageIntegration) {
  EXPECT_TRUE(d().global_page_api);
  ASSERT_EQ(d().page_scripts.size(), 2u);
  // The very scripts it was handed, in order, not copies.
  EXPECT_EQ(d().page_scripts[0].data(), kFirstScript.data());
  // The length is checked beside the address, since a view could start at the same byte and yet be
  // cut short.
  EXPECT_EQ(d().page_scripts[0].size(), kFirstScript.size());
  EXPECT_EQ(d().page_scripts[1].data(), kSecondScript.data());
  EXPECT_EQ(d().page_scripts[1].size(), kSecondScript.size());
}

TEST_F(Description, SecuritySettings) {
  EXPECT_FALSE(d().freeze_object_prototype);
  // Absence is what counts here: an optional holding an empty policy would fail.
  EXPECT_FALSE(d().host_content_policy.has_value());
  EXPECT_FALSE(d().local_file_protocol.enabled);
  EXPECT_TRUE(d().local_file_protocol.allowed_paths.empty());
  EXPECT_FALSE(d().isolated_bridge);
  EXPECT_TRUE(d().capability_filter.empty());
  EXPECT_FALSE(d().response_headers.has_value());
}

TEST_F(Description, OtherFields) {
  EXPECT_FALSE(d().tray_icon.has_value());
  EXPECT_TRUE(d().extension_settings.empty());
  // Stops the test before a null pointer would be dereferenced below.
  ASSERT_NE(d().policy, nullptr);
  // An exact count, so adding or removing an allowed entry means changing this number too.
  EXPECT_EQ(d().policy->allowed().size(), 94u);
  EXPECT_TRUE(d().embedded_pages.empty());
  // Vectors compare element by element, so the order of the icons is fixed as well as their names.
  EXPECT_EQ(d().packaging_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
}

}  // namespace
}  // namespace tavrel::description
