// The parser's interface beyond the conformance tables: the parsed components a caller reads,
// failures as values, and that a serialised URL parses back to itself.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "base/url/url.h"

namespace tavrel::url {
namespace {

TEST(UrlParse, ComponentsOfAnAbsoluteUrl) {
  const auto url = parse("HTTPS://User:Pa%20ss@Example.COM:8443/a/../b/./c?x=1 2#frag ment");
  ASSERT_TRUE(url.ok()) << url.message();
  EXPECT_EQ(url->href(), "https://User:Pa%20ss@example.com:8443/b/c?x=1%202#frag%20ment");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->host_type(), HostType::Domain);
  EXPECT_EQ(url->port_number(), 8443);
  EXPECT_EQ(url->query(), "x=1%202");
  EXPECT_EQ(url->fragment(), "frag%20ment");
  EXPECT_EQ(url->origin(), "https://example.com:8443");
  EXPECT_FALSE(url->has_opaque_path());
}

// The views a URL pattern matches are the getters' values without their delimiters, in a copy
// and after a move as well as in the parsed URL (the port's place is kept as an offset).
TEST(UrlParse, PatternComponentsAreTheGettersWithoutDelimiters) {
  const auto strip = [](std::string text, char lead) {
    return !text.empty() && text.front() == lead ? text.substr(1) : text;
  };
  for (const char* input :
       {"https://tavrel.school.example/", "HTTPS://User:Pa%20ss@Example.COM:8443/a/b?x=1#f",
        "http://[::1]:8080/p?#", "https://h:443/", "ftp://u@h:21/x", "file:///etc/hosts",
        "tavrel://localhost:1/", "mailto:a@b.example?subject=x", "data:,hello#x",
        "non-special://host:99999999999/", "non-special:/.//p", "https://h/?q=%E2%80%A8"}) {
    SCOPED_TRACE(input);
    const auto parsed = parse(input);
    if (!parsed.ok()) continue;  // an input the parser refuses has no components to check
    Url copy = *parsed;
    Url moved = std::move(copy);
    for (const Url* url : std::array<const Url*, 2>{&*parsed, &moved}) {
      std::string protocol = url->protocol();
      protocol.pop_back();
      const std::array<std::string, 8> expected = {
          protocol,    url->username(), url->password(),           url->hostname(),
          url->port(), url->pathname(), strip(url->search(), '?'), strip(url->hash(), '#')};
      const auto views = url->pattern_components();
      for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(views[i], expected[i]) << "component " << i;
    }
  }
}

TEST(UrlParse, HostTypes) {
  const struct {
    const char* input;
    HostType type;
    const char* hostname;
  } cases[] = {
      {"http://0x7f.1/", HostType::IPv4, "127.0.0.1"},
      {"http://[1:0:0:0:0:0:0:1]/", HostType::IPv6, "[1::1]"},
      {"foo://Host%41/", HostType::Opaque, "Host%41"},
      {"foo:///p", HostType::Empty, ""},
      {"file://localhost/etc", HostType::Empty, ""},
      {"mailto:someone@example.com", HostType::None, ""},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url.ok()) << c.input << ": " << url.message();
    EXPECT_EQ(url->host_type(), c.type) << c.input;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
  }
}

TEST(UrlParse, DefaultPortIsDropped) {
  const auto url = parse("https://example.com:443/");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->port_number(), std::nullopt);
  EXPECT_EQ(url->href(), "https://example.com/");
}

TEST(UrlParse, RelativeReferenceAgainstBase) {
  const auto base = parse("https://school.example/classes/list?sort=name#top");
  ASSERT_TRUE(base.ok());
  const struct {
    const char* input;
    const char* href;
  } cases[] = {
      {"index.html", "https://school.example/classes/index.html"},
      {"/index.html", "https://school.example/index.html"},
      {"../x", "https://school.example/x"},
      {"?q", "https://school.example/classes/list?q"},
      {"#f", "https://school.example/classes/list?sort=name#f"},
      {"//other.example/p", "https://other.example/p"},
      {"\t in\ndex.html\r ", "https://school.example/classes/index.html"},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input, &base.value());
    ASSERT_TRUE(url.ok()) << c.input << ": " << url.message();
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

TEST(UrlParse, FailuresCarryAReason) {
  const char* inputs[] = {
      "index.html",   "http://",           "http://exa mple.com/", "http://example.com:99999/",
      "http://[::1/", "http://1.2.3.256/", "https://user@/"};
  for (const char* input : inputs) {
    const auto url = parse(input);
    ASSERT_FALSE(url.ok()) << input << " parsed as " << url->href();
    EXPECT_FALSE(url.message().empty()) << input;
  }
  EXPECT_EQ(parse("index.html").message(), "relative URL without a base");
  EXPECT_EQ(parse("http://example.com:99999/").message(), "invalid port");
}

TEST(UrlParse, OpaqueBaseAcceptsOnlyAFragment) {
  const auto base = parse("mailto:a@example.com?subject=x");
  ASSERT_TRUE(base.ok());
  EXPECT_TRUE(base->has_opaque_path());
  const auto with_fragment = parse("#frag", &base.value());
  ASSERT_TRUE(with_fragment.ok());
  EXPECT_EQ(with_fragment->href(), "mailto:a@example.com?subject=x#frag");
  EXPECT_FALSE(parse("other", &base.value()).ok());
}

TEST(UrlParse, SerialisedUrlParsesBackToItself) {
  // Inputs whose serialisation needs care to read back the same.
  const char* inputs[] = {"web+demo:/.//not-a-host/",      "web+demo:/..//p", "file:///C|/x/../..",
                          "http://[::ffff:1.2.3.4]/",      "sc: a ?b",        "http://a/%2e%2E/b",
                          "non-special://h:1/ ?\x7f#\xff", "file://host/C:/"};
  for (const char* input : inputs) {
    const auto url = parse(input);
    ASSERT_TRUE(url.ok()) << input << ": " << url.message();
    const auto again = parse(url->href());
    ASSERT_TRUE(again.ok()) << url->href() << ": " << again.message();
    EXPECT_EQ(again->href(), url->href()) << input;
    EXPECT_TRUE(*again == *url);
  }
}

TEST(UrlParse, DomainToAscii) {
  EXPECT_EQ(domain_to_ascii("B\xC3\xBC"
                            "cher.DE")
                .value(),
            "xn--bcher-kva.de");
  EXPECT_EQ(domain_to_ascii("xn--a").value(), "xn--a");
  EXPECT_FALSE(domain_to_ascii("xn--a.\xC3\x9F").ok());
  EXPECT_FALSE(domain_to_ascii("a%b").ok());
  EXPECT_FALSE(domain_to_ascii("").ok());
}

}  // namespace
}  // namespace tavrel::url
