#include "policy/classify_origin.h"

#include <algorithm>

namespace tavrel::policy {

RequestOrigin classify_origin(const url::Url& page, const url::Url& service_address,
                              const std::vector<std::string>& internal_schemes) {
  // A special scheme (http, https, ...) is served by anyone; listing it as internal would make
  // every web page Local, so only custom schemes count.
  const bool internal =
      !page.is_special() && std::find(internal_schemes.begin(), internal_schemes.end(),
                                      page.scheme()) != internal_schemes.end();
  if (internal) return RequestLocal{};
  // The parser drops a scheme's default port, so equal port_number() means the same port.
  const bool same_origin =
      page.scheme() == service_address.scheme() && page.host_type() != url::HostType::None &&
      page.host_type() != url::HostType::Empty && page.hostname() == service_address.hostname() &&
      page.port_number() == service_address.port_number();
  if (same_origin) return RequestLocal{};
  return RequestRemote{page};
}

}  // namespace tavrel::policy
