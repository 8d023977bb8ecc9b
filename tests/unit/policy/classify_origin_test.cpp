/*
 * Checks that classify_origin calls a page local when it shares the service's scheme, host and
 * port or uses a listed internal scheme, and remote otherwise. Both addresses go through
 * url::parse first, so the case of the host and an explicit :443 on https make no difference.
 */
#include "policy/classify_origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::policy {
namespace {

struct OriginCase {
  const char* page;
  bool local;
};

class ClassifyOriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ClassifyOriginTest, LocalOnlyForTheServiceOriginAndInternalSchemes) {
  auto service = url::parse("https://tavrel.school.example/");
  ASSERT_TRUE(service.ok());
  auto page = url::parse(GetParam().page);
  ASSERT_TRUE(page.ok()) << GetParam().page;
  // With both names listed, "tavrelx" still has to be remote, which shows that a scheme is
  // compared whole and not by its beginning.
  const std::vector<std::string> internal = {"tavrel", "tavrel-ipc"};
  const RequestOrigin origin = classify_origin(*page, *service, internal);
  if (GetParam().local) {
    EXPECT_TRUE(std::holds_alternative<RequestLocal>(origin));
  } else {
    ASSERT_TRUE(std::holds_alternative<RequestRemote>(origin));
    // A remote result carries the page's full address, which later matching against remote
    // patterns depends on.
    EXPECT_EQ(std::get<RequestRemote>(origin).url.href(), page->href());
  }
}

// The path, query and fragment play no part in the result. The blob case contains the service's
// address but has a scheme of its own, so it is remote.
INSTANTIATE_TEST_SUITE_P(
    Pages, ClassifyOriginTest,
    ::testing::Values(
        OriginCase{"https://tavrel.school.example/", true},
        OriginCase{"https://tavrel.school.example/roll/3?d=1#top", true},
        OriginCase{"https://tavrel.school.example:443/x", true},
        OriginCase{"https://TAVREL.School.Example/", true},
        OriginCase{"tavrel://localhost/index.html", true},
        OriginCase{"tavrel-ipc://localhost/", true},
        OriginCase{"https://tavrel.school.example:8443/", false},
        OriginCase{"http://tavrel.school.example/", false},
        OriginCase{"wss://tavrel.school.example/", false},
        OriginCase{"https://other.school.example/", false},
        OriginCase{"https://school.example/", false}, OriginCase{"http://tavrel.localhost/", false},
        OriginCase{"https://tavrel.localhost/", false}, OriginCase{"http://ipc.localhost/", false},
        OriginCase{"http://localhost/", false}, OriginCase{"http://127.0.0.1/", false},
        OriginCase{"about:blank", false}, OriginCase{"data:text/html,hello", false},
        OriginCase{"blob:https://tavrel.school.example/1234", false},
        OriginCase{"file:///home/teacher/page.html", false},
        OriginCase{"tavrelx://localhost/", false}));

// Listing "https" as internal would otherwise make each https site local, so the list must have no
// effect for such schemes.
TEST(ClassifyOrigin, SpecialSchemesNeverCountAsInternal) {
  auto service = url::parse("https://tavrel.school.example/");
  auto page = url::parse("https://unrelated.example/");
  ASSERT_TRUE(service.ok() && page.ok());
  EXPECT_TRUE(
      std::holds_alternative<RequestRemote>(classify_origin(*page, *service, {"https", "http"})));
}

}  // namespace
}  // namespace tavrel::policy
