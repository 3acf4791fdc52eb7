// Threads beside the program's own, started with every signal blocked, so
// that signals reach the program's own thread, whose handlers expect it.
#pragma once

#include <pthread.h>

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

// Threads on stacks of a size chosen here, each unmapped as its thread is
// joined. The host keeps the stacks it makes itself for threads to come,
// full size, where a limit on the address space (ulimit -v) counts them;
// nothing of these stays once they are joined.
class OwnStackThreads {
 public:
  OwnStackThreads() = default;
  // Joins the threads still running.
  ~OwnStackThreads();
  OwnStackThreads(const OwnStackThreads&) = delete;
  OwnStackThreads& operator=(const OwnStackThreads&) = delete;

  // Starts up to `count` threads, each running `work` on a stack of
  // `stack_bytes` (a guard page below it; in a sanitizer's build more); a
  // thread whose storage does not fit there gets a stack of the host's
  // making. Fewer, or none, when the host refuses memory or threads. Once
  // only.
  void Start(size_t count, std::function<void()> work, size_t stack_bytes);
  // Waits for every thread to end and gives their stacks back.
  void JoinAll();
  size_t count() const { return started_.size(); }

 private:
  struct Started {
    pthread_t thread;
    void* mapping;  // nullptr: the host's own stack
    size_t mapped_bytes;
  };
  static void* Run(void* self);

  std::function<void()> work_;
  std::vector<Started> started_;
};

}  // namespace modscout::os
