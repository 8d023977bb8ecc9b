#include "shell/platform/gtk/test_certificate.h"

namespace tavrel::shell::gtk {

#if !TAVREL_HAS_TEST_CERTIFICATE
extern const std::string_view kTestCertificatePem;
const std::string_view kTestCertificatePem{};
#endif
const std::string_view kTestCertificateHosts{TAVREL_TEST_CERTIFICATE_HOSTS_TEXT};

}  // namespace tavrel::shell::gtk
