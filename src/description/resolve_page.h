#pragma once
// The page a window loads, from its `url` setting and the service address.

#include "base/result.h"
#include "base/url/url.h"
#include "description/window_spec.h"

namespace tavrel::description {

// An absolute URL is loaded unchanged. A relative page that is exactly "index.html" loads the
// service address itself; any other relative page is resolved against the service address as a
// relative reference. Fails only when the URL parser rejects the page.
Result<url::Url> resolve_page(const WindowUrl& page, const url::Url& service_address);

}  // namespace tavrel::description
