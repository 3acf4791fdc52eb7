#include "os/threads.h"

#include <pthread.h>

#include <csignal>
#include <system_error>

namespace modscout::os {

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
