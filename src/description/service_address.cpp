#include "description/app_identity.h"

namespace tavrel::description {

// Configured per build (test variants compile in the address of a local service).
const std::string_view kServiceAddressText = TAVREL_SERVICE_ADDRESS;

}  // namespace tavrel::description
