// Host programs started with posix_spawn and waited for, and ended with
// everything they started.
#include "os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <vector>

#include "os/retry.h"
#include "os/signal_hooks.h"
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

// What a command left. While a command runs, this program is a child
// subreaper: a process the command started whose parent ends becomes this
// program's child, not init's, so that it can be found and ended. The
// commands are the only processes this program starts; a child it had
// before the command (one its starter left it across the exec) is none of
// the command's and is never signalled or reaped here. Set with the signals
// held back; the signal handler reads it.
struct CommandProcesses {
  // From the start of a command until everything it left has ended.
  volatile sig_atomic_t active = 0;
  // Readable once the command's first process has ended (-1: not known).
  int end_descriptor = -1;
  // Whether this program was a child subreaper before, as it is left after.
  int was_subreaper = 0;
  std::vector<pid_t> earlier_children;
};
CommandProcesses g_command;

// How long a command that a signal was sent on to may take to end on it
// before everything it left is killed.
constexpr int kGraceMilliseconds = 1000;

// "/proc/self/task/THREAD/children". Async-signal-safe.
void ChildrenListPath(pid_t thread, char (&path)[64]) {
  constexpr char kStart[] = "/proc/self/task/";
  constexpr char kEnd[] = "/children";
  size_t at = 0;
  for (const char* c = kStart; *c != '\0'; ++c) path[at++] = *c;
  char digits[24];
  size_t count = 0;
  auto value = static_cast<unsigned long>(thread);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) path[at++] = digits[--count];
  for (const char* c = kEnd; *c != '\0'; ++c) path[at++] = *c;
  path[at] = '\0';
}

// Calls `visit` with each child of this process's thread `thread` as the
// kernel lists them (one may come twice, or be missed, when the list changes
// while it is read); false when the list cannot be read. Async-signal-safe.
template <class Visit>
bool ForEachChildOfThread(pid_t thread, Visit& visit) {
  char path[64];
  ChildrenListPath(thread, path);
  const int descriptor = RetryOnInterrupt([&] { return ::open(path, O_RDONLY | O_CLOEXEC); });
  if (descriptor < 0) return false;
  char buffer[256];
  pid_t number = 0;
  bool in_number = false;
  for (;;) {
    const ssize_t count =
        RetryOnInterrupt([&] { return ::read(descriptor, buffer, sizeof buffer); });
    if (count <= 0) break;
    for (ssize_t i = 0; i < count; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        number = number * 10 + (buffer[i] - '0');
        in_number = true;
      } else if (in_number) {
        visit(number);
        number = 0;
        in_number = false;
      }
    }
  }
  if (in_number) visit(number);
  ::close(descriptor);
  return true;
}

// The children of this process: the thread that started the command has its
// first process, the main thread those it adopted. Async-signal-safe.
template <class Visit>
bool ForEachChild(Visit&& visit) {
  const pid_t main_thread = ::getpid();
  const auto this_thread = static_cast<pid_t>(::syscall(SYS_gettid));
  bool listed = ForEachChildOfThread(main_thread, visit);
  if (this_thread != main_thread) listed = ForEachChildOfThread(this_thread, visit) || listed;
  return listed;
}

bool IsEarlierChild(pid_t child) {
  for (const pid_t earlier : g_command.earlier_children) {
    if (earlier == child) return true;
  }
  return false;
}

// Kills every child of this process but the earlier ones and reaps it, then
// the same for those that became its children as their parents ended, until
// none is left. SIGKILL, because nothing waits for them any more and they
// may not write another byte. Each wait sleeps until that very process has
// ended; one that may not be signalled (it changed its user) is not waited
// for, and a pass in which none could be reaped is the last. Async-signal-safe.
void EndLeftProcesses() {
  constexpr size_t kBatch = 64;
  for (;;) {
    pid_t batch[kBatch];
    size_t count = 0;
    ForEachChild([&](pid_t child) {
      if (count == kBatch || IsEarlierChild(child)) return;
      for (size_t i = 0; i < count; ++i) {
        if (batch[i] == child) return;
      }
      if (::kill(child, SIGKILL) == 0) batch[count++] = child;
    });
    bool reaped = false;
    for (size_t i = 0; i < count; ++i) {
      if (RetryOnInterrupt([&] { return ::waitpid(batch[i], nullptr, __WALL); }) > 0) {
        reaped = true;
      }
    }
    if (!reaped) return;
  }
}

// Ready for a command: its leftovers are caught, and its processes stay
// until reaped here (a SIGCHLD ignored by whoever started this program would
// have them reaped at once, their ids free for others while still waited
// for or signalled). Called with the signals held back.
void BeginCommandProcesses() {
  struct sigaction found;
  if (::sigaction(SIGCHLD, nullptr, &found) == 0 &&
      (found.sa_handler == SIG_IGN || (found.sa_flags & SA_NOCLDWAIT) != 0)) {
    struct sigaction kept = {};
    kept.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &kept, nullptr);
  }
  g_command.earlier_children.clear();
  ForEachChild([](pid_t child) { g_command.earlier_children.push_back(child); });
  g_command.was_subreaper = 0;
  ::prctl(PR_GET_CHILD_SUBREAPER, &g_command.was_subreaper, 0, 0, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  g_command.active = 1;
}

// Watches the command's first process for its end.
void NoteCommandStarted(pid_t child) {
#ifdef SYS_pidfd_open
  g_command.end_descriptor = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
#endif
}

// Called with the signals held back, once nothing of the command is left.
void FinishCommandProcesses() {
  g_command.active = 0;
  if (g_command.end_descriptor >= 0) ::close(g_command.end_descriptor);
  g_command.end_descriptor = -1;
  ::prctl(PR_SET_CHILD_SUBREAPER, g_command.was_subreaper, 0, 0, 0);
}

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

void EndCommandFromSignal(int signal_number, pid_t group) {
  if (g_command.active == 0) return;
  if (group > 0) {
    // The group had the signal; those that left it get it too, and the
    // command a moment to end on it.
    ForEachChild([&](pid_t child) {
      if (child != group && !IsEarlierChild(child)) ::kill(child, signal_number);
    });
    if (g_command.end_descriptor >= 0) {
      struct pollfd ended = {g_command.end_descriptor, POLLIN, 0};
      ::poll(&ended, 1, kGraceMilliseconds);
    }
    ::kill(-group, SIGKILL);
  }
  EndLeftProcesses();
}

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
    BeginCommandProcesses();
    ::posix_spawnattr_setsigmask(&attributes, &held.mask_before());
    ::posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    const int error =
        ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
      FinishCommandProcesses();
      if (start_error != nullptr) *start_error = error;
      return ResultOfSpawnError(error);
    }
    NoteCommandStarted(child);
    if (terminal >= 0) {
      GiveForeground(terminal, child);
      ::kill(-child, SIGCONT);  // in case it met the terminal before
    }
    SetCommandProcess(child, terminal);
  }

  AwaitEnd(child, terminal);
  {
    const SignalsHeldBack held;
    // The rest of its group ends with it: nothing waits for those any more.
    // Not yet reaped, the first process keeps the group's id its own.
    ::kill(-child, SIGKILL);
    SetCommandProcess(0);
    if (terminal >= 0) GiveForeground(terminal, ::getpgrp());
  }
  int status = 0;
  RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); });
  // Then whatever left the group: those adopted, and theirs.
  EndLeftProcesses();
  {
    const SignalsHeldBack held;
    FinishCommandProcesses();
  }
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
