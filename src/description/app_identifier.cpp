#include "description/app_identifier.h"

#include <string_view>

#include "description/app_identity.h"

namespace tavrel::description {

Result<std::string> app_identifier_for(const url::Url& service_address) {
  if (service_address.host_type() != url::HostType::Domain) {
    return make_error("the service address has no domain host: " + service_address.href());
  }
  // The parser has already lower-cased the domain and turned it into ASCII.
  const std::string host = service_address.hostname();
  const std::size_t first_dot = host.find('.');
  if (first_dot == std::string::npos || first_dot == 0) {
    return make_error("the service host has fewer than two labels: " + host);
  }
  const std::size_t second_dot = host.find('.', first_dot + 1);
  const std::string_view second_label = std::string_view(host).substr(
      first_dot + 1,
      second_dot == std::string::npos ? std::string::npos : second_dot - first_dot - 1);
  if (second_label.empty()) {
    return make_error("the service host has fewer than two labels: " + host);
  }
  std::string identifier(kIdentifierTopLevel);
  identifier.push_back('.');
  identifier.append(host, 0, first_dot);
  identifier.push_back('.');
  identifier.append(second_label);
  return identifier;
}

}  // namespace tavrel::description
