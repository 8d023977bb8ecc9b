// The component canonicalisers run the parser from a state override, which differs from a full
// parse: delimiters of later components are encoded or end the value, ports depend on the scheme.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "base/url/canonicalize.h"

namespace tavrel::url {
namespace {

struct Case {
  const char* name;
  std::function<Result<std::string>(std::string_view)> canonicalize;
  std::string input;
  std::optional<std::string> expected;  // std::nullopt: must fail
};

std::function<Result<std::string>(std::string_view)> port_for(const char* protocol) {
  return [protocol](std::string_view value) { return canonicalize_port(value, protocol); };
}

std::function<Result<std::string>(std::string_view)> port_without_protocol() {
  return [](std::string_view value) { return canonicalize_port(value); };
}

TEST(UrlCanonicalize, Components) {
  const Case cases[] = {
      {"protocol", canonicalize_protocol, "HTTPS", "https"},
      {"protocol", canonicalize_protocol, "git+ssh", "git+ssh"},
      {"protocol", canonicalize_protocol, "ht tp", std::nullopt},
      {"protocol", canonicalize_protocol, "1http", std::nullopt},
      {"protocol", canonicalize_protocol, "", ""},
      {"username", canonicalize_username, "user name@x", "user%20name%40x"},
      {"password", canonicalize_password, "p:w/d", "p%3Aw%2Fd"},
      {"hostname", canonicalize_hostname, "EXAMPLE.com", "example.com"},
      {"hostname", canonicalize_hostname,
       "b\xC3\xBC"
       "cher.de",
       "xn--bcher-kva.de"},
      {"hostname", canonicalize_hostname, "example.com/path", "example.com"},
      {"hostname", canonicalize_hostname, "example.com:8080", std::nullopt},
      {"hostname", canonicalize_hostname, "exa mple", std::nullopt},
      {"hostname", canonicalize_hostname, "127.1", "127.0.0.1"},
      {"hostname", canonicalize_hostname, "[0:0::1]", "[::1]"},
      {"hostname", canonicalize_hostname, "", ""},
      {"ipv6 hostname", canonicalize_ipv6_hostname, "[::ABCD]", "[::abcd]"},
      {"ipv6 hostname", canonicalize_ipv6_hostname, "[::1]x", std::nullopt},
      {"port", port_without_protocol(), "8080", "8080"},
      {"port", port_without_protocol(), "443", ""},
      {"port", port_for("http"), "80", ""},
      {"port", port_for("https"), "80", "80"},
      {"port", port_for("foo"), "80", "80"},
      {"port", port_for("http"), "8080abc", "8080"},
      {"port", port_for("http"), "abc", std::nullopt},
      {"port", port_for("http"), "65536", std::nullopt},
      {"pathname", canonicalize_pathname, "/a/./b/../c", "/a/c"},
      {"pathname", canonicalize_pathname, "foo bar", "foo%20bar"},
      {"pathname", canonicalize_pathname, "../x", "../x"},
      {"pathname", canonicalize_pathname, "/a?b#c", "/a%3Fb%23c"},
      {"pathname", canonicalize_pathname, "/a\\b", "/a/b"},
      {"opaque pathname", canonicalize_opaque_pathname, "text/plain,Hi there",
       "text/plain,Hi there"},
      {"opaque pathname", canonicalize_opaque_pathname, "\x01\xC3\xA9", "%01%C3%A9"},
      {"search", canonicalize_search, "a=b c#d", "a=b%20c%23d"},
      {"search", canonicalize_search, "q='1'", "q=%271%27"},
      {"hash", canonicalize_hash, "a b<c>", "a%20b%3Cc%3E"},
      {"hash", canonicalize_hash, "#x", "#x"},
  };
  for (const Case& c : cases) {
    const auto result = c.canonicalize(c.input);
    if (!c.expected) {
      EXPECT_FALSE(result.ok()) << c.name << " \"" << c.input << "\" gave \"" << result.value()
                                << "\" but must fail";
      continue;
    }
    ASSERT_TRUE(result.ok()) << c.name << " \"" << c.input << "\": " << result.message();
    EXPECT_EQ(*result, *c.expected) << c.name << " \"" << c.input << "\"";
  }
}

TEST(UrlCanonicalize, SchemeTables) {
  EXPECT_TRUE(is_special_scheme("file"));
  EXPECT_TRUE(is_special_scheme("wss"));
  EXPECT_FALSE(is_special_scheme("HTTP"));
  EXPECT_FALSE(is_special_scheme("mailto"));
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("gopher"), std::nullopt);
}

}  // namespace
}  // namespace tavrel::url
