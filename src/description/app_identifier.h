#pragma once
// The reverse-domain application identifier: the generic top-level word, then the first two
// labels of the service's host name ("https://tavrel.school.example/" -> "com.tavrel.school").

#include <string>

#include "base/result.h"
#include "base/url/url.h"

namespace tavrel::description {

// Fails when the host is not a domain of at least two labels.
Result<std::string> app_identifier_for(const url::Url& service_address);

}  // namespace tavrel::description
