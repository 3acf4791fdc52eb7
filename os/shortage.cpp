#include "os/shortage.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace modscout::os {
namespace {

std::atomic<ShortageRelief> g_relief{nullptr};

}  // namespace

void SetShortageRelief(ShortageRelief relief) { g_relief.store(relief); }

bool Relieved(int error) {
  if (error != EMFILE && error != ENFILE && error != ENOMEM) return false;
  const ShortageRelief relief = g_relief.load();
  if (relief == nullptr) return false;
  const int saved = errno;
  const bool relieved = relief();
  errno = saved;
  return relieved;
}

void ReturnFreedMemory() {
  // The allocator's own starting threshold (glibc's DEFAULT_MMAP_THRESHOLD_MIN).
  constexpr int kStartingThreshold = 128 * 1024;
  ::mallopt(M_MMAP_THRESHOLD, kStartingThreshold);
  ::malloc_trim(0);
}

size_t AddressSpaceLeft() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  // The first field of statm: the pages mapped now.
  const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[64];
  const ssize_t count = ::read(file, text, sizeof text - 1);
  ::close(file);
  if (count <= 0) return 0;
  text[count] = '\0';
  char* end = nullptr;
  const unsigned long long pages = std::strtoull(text, &end, 10);
  if (end == text) return 0;
  const auto mapped = static_cast<uint64_t>(pages) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  return limit.rlim_cur > mapped ? static_cast<size_t>(limit.rlim_cur - mapped) : 0;
}

}  // namespace modscout::os
