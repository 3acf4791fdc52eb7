#include "os/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/retry.h"

namespace modscout::os {
namespace {

constexpr const char* kNullDevice = "/dev/null";

bool IsClosed(int descriptor) { return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

int OpenClosedStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (!IsClosed(descriptor)) continue;
    // Inherited by the commands run later, as a standard descriptor is.
    const int opened = RetryOnInterrupt([] { return ::open(kNullDevice, O_RDWR | O_NOCTTY); });
    if (opened < 0) return errno;
    // The lowest free descriptor: this one, as those below it are open.
    if (opened == descriptor) continue;
    const int moved = RetryOnInterrupt([&] { return ::dup2(opened, descriptor); });
    const int error = moved < 0 ? errno : 0;
    ::close(opened);
    if (error != 0) return error;
  }
  return 0;
}

}  // namespace modscout::os
