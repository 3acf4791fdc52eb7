// Retrying a host call that a signal interrupted.
#pragma once

#include <cerrno>

namespace modscout::os {

// Calls `call` again for as long as it fails with EINTR; its last result.
template <class Call>
auto RetryOnInterrupt(Call&& call) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace modscout::os
