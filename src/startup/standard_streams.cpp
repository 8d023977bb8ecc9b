#include "startup/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tavrel::startup {

void ensure_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor, which is `fd` itself.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != -1 && opened != fd) close(opened);
  }
}

}  // namespace tavrel::startup
