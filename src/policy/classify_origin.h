#pragma once
// Deciding whether a requesting page is one of the host's own (Local) or not (Remote).

#include <string>
#include <vector>

#include "base/url/url.h"
#include "policy/types.h"

namespace tavrel::policy {

// Local when `page` has the scheme, host and port of `service_address`, or when its scheme is one
// of `internal_schemes` (custom schemes that only the host serves). Everything else, loopback
// hosts under "localhost" included, is Remote with the page's full URL.
RequestOrigin classify_origin(const url::Url& page, const url::Url& service_address,
                              const std::vector<std::string>& internal_schemes);

}  // namespace tavrel::policy
