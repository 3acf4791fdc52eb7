// Host programs started with posix_spawn and waited for.
#include "os/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "os/retry.h"
#include "os/signals.h"
#include "os/standard_output.h"

extern char** environ;

namespace modscout::os {
namespace {

// The keyboard signals a waiting parent ignores, as the system's own
// command runner does; the child gets them with their default action.
constexpr int kKeyboardSignals[] = {SIGINT, SIGQUIT};

class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    for (int i = 0; i < kCount; ++i) ::sigaction(kKeyboardSignals[i], &ignore, &saved_[i]);
  }
  ~KeyboardSignalsIgnored() {
    for (int i = 0; i < kCount; ++i) ::sigaction(kKeyboardSignals[i], &saved_[i], nullptr);
  }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

  // Whether the signal was ignored before we ignored it (then the child
  // inherits it ignored).
  bool WasIgnored(int index) const { return saved_[index].sa_handler == SIG_IGN; }

  static constexpr int kCount = sizeof kKeyboardSignals / sizeof kKeyboardSignals[0];

 private:
  struct sigaction saved_[kCount];
};

StartResult ResultOfSpawnError(int error) {
  return (error == ENOMEM || error == EAGAIN) ? StartResult::kNoResources
                                              : StartResult::kCannotStart;
}

}  // namespace

StartResult RunHostProgram(const std::string& path, const std::vector<std::string>& arguments,
                           int* start_error) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  KeyboardSignalsIgnored ignored;
  sigset_t to_default;
  ::sigemptyset(&to_default);
  for (int i = 0; i < KeyboardSignalsIgnored::kCount; ++i) {
    if (!ignored.WasIgnored(i)) ::sigaddset(&to_default, kKeyboardSignals[i]);
  }
  // Ignored here only so that a refused write is reported.
  for (int signal_number : {SIGPIPE, SIGXFSZ}) {
    if (!SignalWasIgnoredAtStart(signal_number)) ::sigaddset(&to_default, signal_number);
  }

  posix_spawnattr_t attributes;
  if (int error = ::posix_spawnattr_init(&attributes); error != 0) {
    if (start_error != nullptr) *start_error = error;
    return ResultOfSpawnError(error);
  }
  ::posix_spawnattr_setsigdefault(&attributes, &to_default);

  pid_t child = 0;
  FlushStandardOutput();  // what the program wrote comes before the command's output
  {
    // A signal that ends this program between the start and the note of the
    // child would leave the child running: held back until it is noted.
    const SignalsHeldBack held;
    ::posix_spawnattr_setsigmask(&attributes, &held.mask_before());
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int error =
        ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
      if (start_error != nullptr) *start_error = error;
      return ResultOfSpawnError(error);
    }
    SetCommandProcess(child);
  }

  // Waits for the end without reaping, so that the process id cannot be
  // reused while a signal handler may still send to it.
  siginfo_t ended;
  RetryOnInterrupt(
      [&] { return ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT); });
  {
    const SignalsHeldBack held;
    SetCommandProcess(0);
  }
  int status = 0;
  RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); });
  return StartResult::kRan;
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace modscout::os
