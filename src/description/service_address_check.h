#pragma once
// The build's check of the configured service address: what the start-up would refuse, refused
// when the program is built rather than at every start.

#include <string_view>

#include "base/result.h"

namespace tavrel::description {

// Fails when `text` is not of the form https://<host>/ (no user, port, path, query or fragment)
// or, for a service on loopback, http://<name>.<name>.localhost[:<port>]/, or when building the
// description from it would fail (an address that does not parse, a host that yields no application
// identifier, a policy that cannot be built).
Result<void> check_service_address(std::string_view text);

}  // namespace tavrel::description
