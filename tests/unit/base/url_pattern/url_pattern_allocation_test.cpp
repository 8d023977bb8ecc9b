// Matching a parsed URL against patterns without custom regular expressions allocates nothing.
// This binary counts every allocation through a replaced global operator new.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/url/url.h"
#include "base/url/url_pattern.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace tavrel::url {
namespace {

TEST(UrlPatternAllocation, TestOnAParsedUrlAllocatesNothing) {
  const char* const patterns[] = {
      "https://tavrel.school.example",
      "https://*.school.example/*",
      "https://*.school.example/app/:id/{edit}?",
      "http{s}?://{:sub.}*school.example/:path+",
  };
  auto url = parse(
      "https://staff.tavrel.school.example/app/a-rather-long-segment-name/edit?with=query#and-"
      "fragment");
  ASSERT_TRUE(url.ok());
  for (const char* text : patterns) {
    auto pattern = UrlPattern::create(text);
    ASSERT_TRUE(pattern.ok()) << text;
    const long before = g_allocations.load();
    bool matched = true;
    for (int i = 0; i < 100; ++i)
      matched &= pattern->test(url.value());
    EXPECT_EQ(g_allocations.load() - before, 0) << text;
    // Every pattern but the first matches, so each one runs through all eight components.
    EXPECT_EQ(matched, text != patterns[0]) << text;
  }
  // The counter itself works: a string too long for inline storage allocates.
  const long before = g_allocations.load();
  std::string s(100, 'x');
  EXPECT_GT(g_allocations.load() - before, 0);
}

}  // namespace
}  // namespace tavrel::url
