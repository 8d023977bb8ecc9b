// Which pages the program's policy recognises, with pages classified the way the bridge does it.

#include "policy/recognised_origin.h"

#include <gtest/gtest.h>

#include "base/url/url.h"
#include "policy/build.h"
#include "policy/classify_origin.h"

namespace tavrel::policy {
namespace {

TEST(RecognisesOrigin, LocalAndGrantedRemotePagesOnly) {
  const url::Url service = *url::parse("https://tavrel.school.example/");
  const auto policy = build_policy(service).value();
  struct Case {
    const char* page;
    const char* webview;
    bool recognised;
  };
  const Case cases[] = {
      {"https://tavrel.school.example/roll-call?class=3B", "main", true},  // Local
      {"https://other.school.example/landing", "main", true},  // a granted remote pattern
      {"https://tavrel.school.example:8443/", "main", false},  // no pattern names another port
      {"https://unrelated.localhost/", "main", false},         // no grant names it
      {"http://other.school.example/", "main", false},         // not the pattern's scheme
      {"https://school.example.evil.test/", "main", false},
      {"https://other.school.example/landing", "elsewhere", false},  // the grant is for main
  };
  for (const Case& c : cases) {
    const RequestOrigin origin = classify_origin(*url::parse(c.page), service, {});
    EXPECT_EQ(recognises_origin(*policy, origin, c.webview, c.webview), c.recognised)
        << c.page << " in " << c.webview;
  }
}

}  // namespace
}  // namespace tavrel::policy
