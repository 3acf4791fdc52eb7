// Host programs started with posix_spawn and waited for.
#include "os/process.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "os/retry.h"
#include "os/signals.h"
#include "os/standard_output.h"

extern char** environ;

namespace modscout::os {
namespace {

// The keyboard signals, which the command gets with their default action.
// While it runs they reach this program only when its own group has the
// terminal (continued in the background, then brought back with fg): they
// are sent on to the command's group then, and do not end this program
// themselves.
constexpr int kKeyboardSignals[] = {SIGINT, SIGQUIT};

class KeyboardSignalsSentOn {
 public:
  KeyboardSignalsSentOn() {
    for (int i = 0; i < kCount; ++i) {
      ::sigaction(kKeyboardSignals[i], nullptr, &saved_[i]);
      // A signal ignored by whoever started us stays ignored, for the command too.
      if (WasIgnored(i)) continue;
      struct sigaction send_on = {};
      send_on.sa_handler = &SendToCommandFromSignal;
      ::sigfillset(&send_on.sa_mask);
      send_on.sa_flags = SA_RESTART;
      ::sigaction(kKeyboardSignals[i], &send_on, nullptr);
    }
  }
  ~KeyboardSignalsSentOn() {
    for (int i = 0; i < kCount; ++i) ::sigaction(kKeyboardSignals[i], &saved_[i], nullptr);
  }
  KeyboardSignalsSentOn(const KeyboardSignalsSentOn&) = delete;
  KeyboardSignalsSentOn& operator=(const KeyboardSignalsSentOn&) = delete;

  // Whether the signal was ignored before (then the child inherits it
  // ignored).
  bool WasIgnored(int index) const { return saved_[index].sa_handler == SIG_IGN; }

  static constexpr int kCount = sizeof kKeyboardSignals / sizeof kKeyboardSignals[0];

 private:
  struct sigaction saved_[kCount];
};

StartResult ResultOfSpawnError(int error) {
  return (error == ENOMEM || error == EAGAIN) ? StartResult::kNoResources
                                              : StartResult::kCannotStart;
}

// The descriptor of the controlling terminal when this program's group has
// its foreground, else -1.
int ForegroundTerminal() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::isatty(descriptor) && ::tcgetpgrp(descriptor) == ::getpgrp()) return descriptor;
  }
  return -1;
}

// Gives the terminal's foreground to `group`. A group in the background that
// does so is sent SIGTTOU, held back here.
void GiveForeground(int terminal, pid_t group) {
  sigset_t ttou;
  sigset_t before;
  ::sigemptyset(&ttou);
  ::sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &before);
  RetryOnInterrupt([&] { return ::tcsetpgrp(terminal, group); });
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Waits, asleep, until the child has ended, without reaping it, so that the
// process id cannot be reused while a signal handler may still send to it.
// A stop of the command as the shell's job (from the keyboard, or at the
// terminal while the job is in the background) stops this program with it;
// continued, the two go on, the command with the terminal when the job has
// it.
void AwaitEnd(pid_t child, int terminal) {
  for (;;) {
    siginfo_t changed = {};
    const int result = RetryOnInterrupt([&] {
      return ::waitid(P_PID, static_cast<id_t>(child), &changed, WEXITED | WSTOPPED | WNOWAIT);
    });
    if (result != 0 || changed.si_code != CLD_STOPPED) return;
    siginfo_t consumed = {};
    ::waitid(P_PID, static_cast<id_t>(child), &consumed, WSTOPPED | WNOHANG);
    const int stop_signal = changed.si_status;
    if (terminal < 0 ||
        (stop_signal != SIGTSTP && stop_signal != SIGTTIN && stop_signal != SIGTTOU)) {
      continue;  // stopped by someone else: waited for as it is
    }
    const bool command_has_terminal = ::tcgetpgrp(terminal) == child;
    if (stop_signal != SIGTSTP && command_has_terminal) {
      // It reached the terminal before its group had the foreground.
      ::kill(-child, SIGCONT);
      continue;
    }
    if (command_has_terminal) GiveForeground(terminal, ::getpgrp());
    ::raise(SIGTSTP);  // here until continued
    if (::tcgetpgrp(terminal) == ::getpgrp()) GiveForeground(terminal, child);
    ::kill(-child, SIGCONT);
  }
}

}  // namespace

StartResult RunHostProgram(const std::string& path, const std::vector<std::string>& arguments,
                           int* start_error, ProgramEnd* end) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  KeyboardSignalsSentOn keyboard;
  sigset_t to_default;
  ::sigemptyset(&to_default);
  for (int i = 0; i < KeyboardSignalsSentOn::kCount; ++i) {
    if (!keyboard.WasIgnored(i)) ::sigaddset(&to_default, kKeyboardSignals[i]);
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
  // A group of its own, so that it and every process it starts can be
  // signalled together.
  ::posix_spawnattr_setpgroup(&attributes, 0);

  pid_t child = 0;
  const int terminal = ForegroundTerminal();
  FlushStandardOutput();  // what the program wrote comes before the command's output
  {
    // A signal that ends this program between the start and the note of the
    // child would leave the child running: held back until it is noted.
    const SignalsHeldBack held;
    ::posix_spawnattr_setsigmask(&attributes, &held.mask_before());
    ::posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    const int error =
        ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
      if (start_error != nullptr) *start_error = error;
      return ResultOfSpawnError(error);
    }
    if (terminal >= 0) {
      GiveForeground(terminal, child);
      ::kill(-child, SIGCONT);  // in case it met the terminal before
    }
    SetCommandProcess(child, terminal);
  }

  AwaitEnd(child, terminal);
  {
    const SignalsHeldBack held;
    SetCommandProcess(0);
    if (terminal >= 0) GiveForeground(terminal, ::getpgrp());
  }
  int status = 0;
  RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); });
  if (end != nullptr) {
    end->exited = WIFEXITED(status);
    end->code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    end->had_terminal = terminal >= 0;
  }
  return StartResult::kRan;
}

bool EndedByKeyboardKey(const ProgramEnd& end) {
  return !end.exited && end.had_terminal && (end.code == SIGINT || end.code == SIGQUIT);
}

}  // namespace modscout::os
