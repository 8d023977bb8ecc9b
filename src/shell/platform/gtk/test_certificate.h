#pragma once
// A certificate that test variants of the program accept for their local test service. Empty in
// builds that users get, which keep the engine's full certificate checking.

#include <string_view>

namespace tavrel::shell::gtk {

extern const std::string_view kTestCertificatePem;
// The hosts the certificate is accepted for, separated by ','.
extern const std::string_view kTestCertificateHosts;

}  // namespace tavrel::shell::gtk
