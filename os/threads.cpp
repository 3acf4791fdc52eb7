#include "os/threads.h"

#include <pthread.h>
#include <sched.h>

#include <csignal>
#include <system_error>

namespace modscout::os {

size_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<size_t>(count) : 1;
}

void StartThreads(size_t count, const std::function<void()>& work,
                  std::vector<std::thread>& threads) {
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    for (size_t i = 0; i < count; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // The threads started so far are all there are.
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace modscout::os
