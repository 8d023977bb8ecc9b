#include "description/service_address_check.h"

#include <string>

#include "base/url/url.h"
#include "description/app_identity.h"
#include "description/build_description.h"

namespace tavrel::description {

Result<void> check_service_address(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return make_error("it is not a URL: " + parsed.message());
  const url::Url& address = *parsed;
  if (address.scheme() != "https" || !address.username().empty() || !address.password().empty() ||
      address.port_number() || address.pathname() != "/" || address.query() || address.fragment()) {
    return make_error("it must be https://<host>/, with no user, port, path, query or fragment");
  }
  // The same steps as every start, so that nothing this accepts fails there.
  auto built = build_description_from({.service_address = text, .version = kVersionText}, {});
  if (!built) return built.error();
  return {};
}

}  // namespace tavrel::description
