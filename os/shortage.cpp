#include "os/shortage.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>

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

}  // namespace modscout::os
