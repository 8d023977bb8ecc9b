#include "description/app_identity.h"

namespace tavrel::description {

// Compiled once per variant of the program, each with its own texts (see CMakeLists.txt).
const std::string_view kServiceAddressText = TAVREL_SERVICE_ADDRESS;
const std::string_view kDisplayName = TAVREL_DISPLAY_NAME;

}  // namespace tavrel::description
