// Threads beside the program's own, started with every signal blocked, so
// that signals reach the program's own thread, whose handlers expect it.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace modscout::os {

// The processors this process may run on: 1 when the host does not tell.
size_t UsableProcessors();

// Starts up to `count` threads, each running `work`, into `threads`; fewer,
// or none, when the host refuses more.
void StartThreads(size_t count, const std::function<void()>& work,
                  std::vector<std::thread>& threads);

}  // namespace modscout::os
