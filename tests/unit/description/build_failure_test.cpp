// The description's only failures: texts that do not parse are errors, with nothing reported.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/semver.h"
#include "description/app_identity.h"
#include "description/build_description.h"

namespace tavrel::description {
namespace {

struct FailureCase {
  DescriptionTexts texts;
  std::string expected_message;
};

// The error's message, and what was written to the standard error stream meanwhile.
struct Failure {
  std::string message;
  std::string report;
};

Failure build_and_catch(const DescriptionTexts& texts) {
  testing::internal::CaptureStderr();
  Failure failure;
  auto built = build_description_from(texts, {});
  if (!built) failure.message = built.message();
  failure.report = testing::internal::GetCapturedStderr();
  return failure;
}

std::vector<FailureCase> failure_cases() {
  // Literals: the texts are views and must outlive the table.
  constexpr std::string_view bad_address = "https://exa mple/";
  constexpr std::string_view bad_version = "01.1.1";
  return {
      {{.service_address = bad_address, .version = kVersionText},
       "required result was an error: invalid service address: " +
           url::parse(bad_address).message()},
      {{.service_address = "tavrel.school.example", .version = kVersionText},
       "required result was an error: invalid service address: " +
           url::parse("tavrel.school.example").message()},
      {{.service_address = kServiceAddressText, .version = bad_version},
       "required result was an error: invalid version: " + SemVer::parse(bad_version).message()},
      {{.service_address = kServiceAddressText, .version = "v0.1.1"},
       "required result was an error: invalid version: " + SemVer::parse("v0.1.1").message()},
      // Both wrong: the address is parsed first.
      {{.service_address = bad_address, .version = bad_version},
       "required result was an error: invalid service address: " +
           url::parse(bad_address).message()},
  };
}

TEST(BuildDescriptionFailure, IsAnErrorWithTheParserDescription) {
  for (const FailureCase& c : failure_cases()) {
    SCOPED_TRACE(std::string(c.texts.service_address) + " / " + std::string(c.texts.version));
    const Failure failure = build_and_catch(c.texts);
    EXPECT_EQ(failure.message, c.expected_message);
    EXPECT_EQ(failure.report, "");
  }
}

TEST(BuildDescriptionFailure, ParserDescriptionsAreNotEmpty) {
  // Guards the table above: each parser really rejects its text and says why.
  EXPECT_FALSE(url::parse("https://exa mple/").ok());
  EXPECT_FALSE(url::parse("https://exa mple/").message().empty());
  EXPECT_FALSE(SemVer::parse("01.1.1").ok());
  EXPECT_FALSE(SemVer::parse("01.1.1").message().empty());
}

TEST(BuildDescriptionFailure, ValidTextsBuildWithoutReport) {
  testing::internal::CaptureStderr();
  const AppDescription description =
      build_description_from(
          {.service_address = "https://app.school.localhost/", .version = "0.1.1"}, {})
          .value();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(description.service_address.href(), "https://app.school.localhost/");
  EXPECT_EQ(description.app_identifier, "com.app.school");
}

}  // namespace
}  // namespace tavrel::description
