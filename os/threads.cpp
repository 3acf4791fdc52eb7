#include "os/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <system_error>
#include <utility>

namespace modscout::os {

size_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<size_t>(count) : 1;
}

namespace {

// What a sanitizer's build keeps on a thread's stack besides its frames
// (ThreadSanitizer refuses less than about 900 KB).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr size_t kSanitizerStack = 4u << 20;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr size_t kSanitizerStack = 4u << 20;
#else
constexpr size_t kSanitizerStack = 0;
#endif
#else
constexpr size_t kSanitizerStack = 0;
#endif

// Blocks every signal while it lives, so that threads started meanwhile
// begin with every signal blocked.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

void StartThreads(size_t count, const std::function<void()>& work,
                  std::vector<std::thread>& threads) {
  const AllSignalsBlocked blocked;
  try {
    for (size_t i = 0; i < count; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // The threads started so far are all there are.
  } catch (const std::bad_alloc&) {
    // The same.
  }
}

OwnStackThreads::~OwnStackThreads() { JoinAll(); }

void* OwnStackThreads::Run(void* self) {
  static_cast<OwnStackThreads*>(self)->work_();
  return nullptr;
}

void OwnStackThreads::Start(size_t count, std::function<void()> work, size_t stack_bytes) {
  work_ = std::move(work);
  try {
    started_.reserve(count);
  } catch (const std::bad_alloc&) {
    return;
  }
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t stack = (stack_bytes + kSanitizerStack + page - 1) / page * page;
  const size_t mapped_bytes = stack + page;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;
  const AllSignalsBlocked blocked;
  for (size_t i = 0; i < count; ++i) {
    void* mapping = ::mmap(nullptr, mapped_bytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) break;
    char* const bottom = static_cast<char*>(mapping) + page;
    pthread_t thread;
    int error = ::mprotect(mapping, page, PROT_NONE) != 0
                    ? errno
                    : ::pthread_attr_setstack(&attributes, bottom, stack);
    if (error == 0) error = ::pthread_create(&thread, &attributes, &OwnStackThreads::Run, this);
    if (error != 0) {
      ::munmap(mapping, mapped_bytes);
      mapping = nullptr;
    }
    // A stack too small for what the host keeps on it besides the frames
    // (the thread-local storage of the libraries loaded): the host then
    // makes the thread's stack itself.
    if (error == EINVAL) error = ::pthread_create(&thread, nullptr, &OwnStackThreads::Run, this);
    if (error != 0) break;
    started_.push_back({thread, mapping, mapped_bytes});
  }
  ::pthread_attr_destroy(&attributes);
}

void OwnStackThreads::JoinAll() {
  for (const Started& started : started_) {
    ::pthread_join(started.thread, nullptr);
    if (started.mapping != nullptr) ::munmap(started.mapping, started.mapped_bytes);
  }
  started_.clear();
}

}  // namespace modscout::os
