// Run when the program is built: refuses a configured service address with which the program
// could never start.

#include <cstdio>
#include <string>

#include "description/app_identity.h"
#include "description/service_address_check.h"

int main() {
  using tavrel::description::kServiceAddressText;
  const auto checked = tavrel::description::check_service_address(kServiceAddressText);
  if (checked) return 0;
  const std::string line = TAVREL_ADDRESS_SETTING " \"" + std::string(kServiceAddressText) +
                           "\" is refused: " + checked.message() + "\n";
  std::fputs(line.c_str(), stderr);
  return 1;
}
