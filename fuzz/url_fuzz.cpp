// Parses arbitrary bytes as a URL, alone and against a fixed base, and checks that the
// serialisation parses back to itself. The canonicalisers run on the same bytes for crashes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url/canonicalize.h"
#include "base/url/url.h"

namespace {

void check_round_trip(const tavrel::Result<tavrel::url::Url>& url) {
  if (!url) return;
  const auto again = tavrel::url::parse(url->href());
  if (!again || again->href() != url->href()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto base = tavrel::url::parse("https://user:pw@example.com:8080/a/b/c?q=1#f");
  static const auto file_base = tavrel::url::parse("file:///C:/dir/file");

  check_round_trip(tavrel::url::parse(input));
  check_round_trip(tavrel::url::parse(input, &base.value()));
  check_round_trip(tavrel::url::parse(input, &file_base.value()));

  (void)tavrel::url::canonicalize_protocol(input);
  (void)tavrel::url::canonicalize_username(input);
  (void)tavrel::url::canonicalize_hostname(input);
  (void)tavrel::url::canonicalize_ipv6_hostname(input);
  (void)tavrel::url::canonicalize_port(input, "http");
  (void)tavrel::url::canonicalize_pathname(input);
  (void)tavrel::url::canonicalize_opaque_pathname(input);
  (void)tavrel::url::canonicalize_search(input);
  (void)tavrel::url::canonicalize_hash(input);
  (void)tavrel::url::domain_to_ascii(input);
  return 0;
}
