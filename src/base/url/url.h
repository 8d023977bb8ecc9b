#pragma once
// WHATWG URL Standard: the basic URL parser and the URL serializer, with accessors shaped like
// the standard's URL class.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrel::url {

enum class HostType { None, Domain, IPv4, IPv6, Opaque, Empty };

class Url {
 public:
  // The serialised URL, as the standard's href getter returns it.
  const std::string& href() const { return href_; }
  // The ASCII serialisation of the origin ("null" for opaque origins).
  std::string origin() const;
  std::string protocol() const;  // scheme followed by ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // host, with ":" port when a port is set
  std::string hostname() const;  // host alone (IPv6 in brackets)
  std::string port() const;      // "" when absent
  std::string pathname() const;
  std::string search() const;  // "" or "?" followed by the query
  std::string hash() const;    // "" or "#" followed by the fragment

  // Components in the standard's terms.
  const std::string& scheme() const { return scheme_; }
  bool is_special() const;
  bool has_opaque_path() const { return opaque_path_; }
  HostType host_type() const { return host_type_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The eight components a URL pattern matches, without their delimiters, in the order protocol,
  // username, password, hostname, port, pathname, search, hash: views of this URL, whose port
  // text is located when the URL is serialised, so building them scans nothing.
  std::array<std::string_view, 8> pattern_components() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class Parser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised host
  HostType host_type_ = HostType::None;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  // The serialised path: each segment preceded by "/" ("" for no segments), or the opaque path.
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string href_;
  // Where href_ holds the port's digits (none: size 0).
  std::size_t port_text_begin_ = 0;
  std::size_t port_text_size_ = 0;
};

// The basic URL parser without a state override. Fails with a short description of why.
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// The standard's "domain to ASCII" with beStrict false; fails for an invalid domain.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace tavrel::url
