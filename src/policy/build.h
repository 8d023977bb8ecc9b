#pragma once
// Builds the program's one permission policy from the compiled-in catalogue and capability.

#include <memory>

#include "base/result.h"
#include "base/url/url.h"
#include "policy/policy.h"

namespace tavrel::policy {

// Expands the capability for the window `main` against the catalogue. The two remote origin
// patterns are formed from the host of `service_address`. Built once at start-up; read-only after.
// Fails only for an address without a host name (never an https URL).
Result<std::shared_ptr<const PermissionPolicy>> build_policy(const url::Url& service_address);

}  // namespace tavrel::policy
