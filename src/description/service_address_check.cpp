#include "description/service_address_check.h"

#include <string>

#include "base/url/url.h"
#include "description/app_identity.h"
#include "description/build_description.h"

namespace tavrel::description {

namespace {

// A name under "localhost" (RFC 6761), which the resolver the engine uses answers with loopback
// itself, with at least two labels before "localhost", so that the policy's parent domain of the
// host is not every loopback name.
bool is_loopback_service(const url::Url& address) {
  constexpr std::string_view kLoopback = ".localhost";
  if (address.scheme() != "http" || address.host_type() != url::HostType::Domain) return false;
  const std::string host = address.hostname();
  if (!host.ends_with(kLoopback)) return false;
  const std::string_view names = std::string_view(host).substr(0, host.size() - kLoopback.size());
  return names.find('.') != std::string_view::npos;
}

}  // namespace

Result<void> check_service_address(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return make_error("it is not a URL: " + parsed.message());
  const url::Url& address = *parsed;
  // A service on loopback is plain http, on a port of its own: its traffic never leaves the
  // machine. Every other service is https on the default port.
  const bool service = address.scheme() == "https" && !address.port_number();
  if ((!service && !is_loopback_service(address)) || !address.username().empty() ||
      !address.password().empty() || address.pathname() != "/" || address.query() ||
      address.fragment()) {
    return make_error(
        "it must be https://<host>/, with no user, port, path, query or fragment, or "
        "http://<name>.<name>.localhost[:<port>]/ for a service on loopback");
  }
  // The same steps as every start, so that nothing this accepts fails there.
  auto built = build_description_from({.service_address = text, .version = kVersionText}, {});
  if (!built) return built.error();
  return {};
}

}  // namespace tavrel::description
