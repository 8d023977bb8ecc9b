#include "base/url/url.h"

#include <string>
#include <string_view>

#include "base/url/canonicalize.h"
#include "base/url/host.h"
#include "base/url/parser.h"

namespace tavrel::url {

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL's origin is that of the URL in its path, for http(s) only.
    const auto inner = url::parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
    return "null";
  }
  if (!default_port(scheme_)) return "null";
  std::string out = scheme_;
  out += "://";
  out += host_.value_or(std::string());
  if (port_) {
    out.push_back(':');
    out += std::to_string(*port_);
  }
  return out;
}

bool Url::is_special() const {
  return is_special_scheme(scheme_);
}

std::string Url::protocol() const {
  return scheme_ + ":";
}
std::string Url::username() const {
  return username_;
}
std::string Url::password() const {
  return password_;
}

std::string Url::host() const {
  if (!host_) return {};
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
  return host_.value_or(std::string());
}
std::string Url::port() const {
  return port_ ? std::to_string(*port_) : std::string();
}
std::string Url::pathname() const {
  return path_;
}

std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

std::array<std::string_view, 8> Url::pattern_components() const {
  const auto or_empty = [](const std::optional<std::string>& s) {
    return s ? std::string_view(*s) : std::string_view();
  };
  return {scheme_,
          username_,
          password_,
          or_empty(host_),
          std::string_view(href_).substr(port_text_begin_, port_text_size_),
          path_,
          or_empty(query_),
          or_empty(fragment_)};
}

Result<Url> parse(std::string_view input, const Url* base) {
  return Parser::parse(input, base);
}

Result<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  if (auto converted = append_domain_to_ascii(domain, out); !converted) return converted.error();
  return out;
}

}  // namespace tavrel::url
