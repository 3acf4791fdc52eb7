// The signal handlers. What they read is plain values only, set with the
// signals held back.
#include "os/signals.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "os/signal_hooks.h"

namespace modscout::os {
namespace {

// The signals that end the process by default (beside the real-time ones,
// SIGPIPE and SIGXFSZ, which are ignored instead).
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
};
// Ignored so that the write fails (EPIPE, EFBIG) and is reported.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// Puts back what ScreenOutput::TakeOver changed while keeping the cursor where it is
// (saved around the region reset, which homes it). Written from a signal
// handler, so it is a fixed text.
constexpr char kReleaseFromSignal[] =
    "\x1b"
    "7\x1b[r\x1b"
    "8\x1b[?7h\x1b[?25h";

volatile sig_atomic_t g_command_process = 0;
// The terminal whose foreground the command's group has (-1: none).
volatile sig_atomic_t g_command_terminal = -1;
int g_wake_pipe[2] = {-1, -1};
sigset_t g_handled_signals;  // filled before any handler is installed

bool g_ignored_at_start[NSIG] = {};

// The note written should a signal end the program: the text before the
// signal's name and the text after it, one after the other, set from
// ordinary code on the thread that takes the signals (every other thread
// blocks them), so that a handler sees either no note or a whole one.
constexpr size_t kNoteSize = 8192;
char g_note[kNoteSize];
volatile sig_atomic_t g_note_before_signal = 0;
volatile sig_atomic_t g_note_length = 0;  // 0: none
// What the handler writes, made there.
char g_note_written[kNoteSize + 128];
// The signals' descriptions, made before any handler is installed.
constexpr size_t kDescriptionSize = 48;
char g_descriptions[NSIG][kDescriptionSize];

size_t Append(char* to, size_t at, size_t room, const char* bytes, size_t count) {
  const size_t taken = count < room - at ? count : room - at;
  std::memcpy(to + at, bytes, taken);
  return at + taken;
}

// "signal 15 (Terminated)", without a call that is not async-signal-safe.
size_t AppendSignal(char* to, size_t at, size_t room, int signal_number) {
  constexpr char kWord[] = "signal ";
  at = Append(to, at, room, kWord, sizeof kWord - 1);
  char digits[12];
  size_t count = 0;
  unsigned value = static_cast<unsigned>(signal_number);
  do {
    digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && count < sizeof digits);
  at = Append(to, at, room, digits + sizeof digits - count, count);
  if (signal_number > 0 && signal_number < NSIG && g_descriptions[signal_number][0] != '\0') {
    at = Append(to, at, room, " (", 2);
    at = Append(to, at, room, g_descriptions[signal_number],
                ::strlen(g_descriptions[signal_number]));
    at = Append(to, at, room, ")", 1);
  }
  return at;
}

void WriteNoteFromSignal(int signal_number) {
  const size_t length = static_cast<size_t>(g_note_length);
  if (length == 0) return;
  const size_t before = static_cast<size_t>(g_note_before_signal);
  size_t at = Append(g_note_written, 0, sizeof g_note_written, g_note, before);
  at = AppendSignal(g_note_written, at, sizeof g_note_written, signal_number);
  at = Append(g_note_written, at, sizeof g_note_written, g_note + before, length - before);
  ssize_t ignored = ::write(STDERR_FILENO, g_note_written, at);
  (void)ignored;
}

void KeepDescriptions() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const char* description = ::sigdescr_np(signal_number);
    if (description == nullptr) continue;
    std::strncpy(g_descriptions[signal_number], description, kDescriptionSize - 1);
  }
}

// The terminals as found at start.
void PutTerminalsBackFromSignal() {
  const TerminalsForSignals& terminals = g_terminals_for_signals;
  if (terminals.screen_taken_over != 0 && terminals.screen_fd >= 0) {
    ssize_t ignored =
        ::write(terminals.screen_fd, kReleaseFromSignal, sizeof kReleaseFromSignal - 1);
    (void)ignored;
  }
  if (terminals.raw_mode_active != 0 && terminals.keyboard_fd >= 0) {
    ::tcsetattr(terminals.keyboard_fd, TCSANOW, &terminals.keyboard_mode_at_start);
  }
}

void AskForRepaintFromSignal() {
  if (g_terminals_for_signals.screen_taken_over == 0) return;
  g_terminals_for_signals.repaint_wanted = 1;
  WakeKeyWait();
}

// Raises `signal_number` with its default action from inside its handler.
void RaiseWithDefaultAction(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  sigset_t unblock;
  ::sigemptyset(&unblock);
  ::sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
}

void EndFromSignal(int signal_number) {
  const int saved_errno = errno;
  SendHeldOutputFromSignal();
  PutTerminalsBackFromSignal();
  WriteNoteFromSignal(signal_number);
  // The command and what it started would be left running without anyone
  // waiting for them; the terminal's foreground comes back to this group
  // (every signal is held in here, SIGTTOU too).
  if (g_command_process > 0) ::kill(-static_cast<pid_t>(g_command_process), signal_number);
  if (g_command_terminal >= 0) ::tcsetpgrp(g_command_terminal, ::getpgrp());
  EndCommandFromSignal(signal_number, static_cast<pid_t>(g_command_process));
  RaiseWithDefaultAction(signal_number);
  errno = saved_errno;
}

void StopFromSignal(int signal_number) {
  const int saved_errno = errno;
  PutTerminalsBackFromSignal();
  struct sigaction own;
  ::sigaction(signal_number, nullptr, &own);
  RaiseWithDefaultAction(signal_number);  // stopped here until continued
  ::sigaction(signal_number, &own, nullptr);
  // SIGCONT does this too; a process group without a shell is not stopped
  // at all and needs it here.
  TakeTerminalsBackFromSignal();
  errno = saved_errno;
}

void ContinueFromSignal(int) {
  const int saved_errno = errno;
  TakeTerminalsBackFromSignal();
  WakeKeyWait();  // a wait continued in the background must stop again
  errno = saved_errno;
}

void ResizeFromSignal(int) {
  const int saved_errno = errno;
  AskForRepaintFromSignal();
  errno = saved_errno;
}

void Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  ::sigfillset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

TerminalsForSignals g_terminals_for_signals;

// A terminal that is not the controlling one tells nothing.
bool TerminalInBackground() {
  const TerminalsForSignals& terminals = g_terminals_for_signals;
  const int fd = terminals.keyboard_fd >= 0 ? terminals.keyboard_fd : terminals.screen_fd;
  if (fd < 0) return false;
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground > 0 && foreground != ::getpgrp();
}

// Raw mode at once; the screen (region, cursor mark, contents) through the
// repaint. A program continued in the background leaves the terminal to the
// shell.
void TakeTerminalsBackFromSignal() {
  TerminalsForSignals& terminals = g_terminals_for_signals;
  if (TerminalInBackground()) {
    terminals.take_back_pending = 1;  // when the job has the terminal again
    return;
  }
  terminals.take_back_pending = 0;
  if (terminals.raw_mode_active != 0 && terminals.keyboard_fd >= 0) {
    ::tcsetattr(terminals.keyboard_fd, TCSANOW, &terminals.keyboard_raw_mode);
  }
  AskForRepaintFromSignal();
}

// Ends a key wait, which then looks again.
void WakeKeyWait() {
  if (g_wake_pipe[1] < 0) return;
  const char wake = 0;
  ssize_t ignored = ::write(g_wake_pipe[1], &wake, 1);
  (void)ignored;
}

int WakePipeReadEnd() { return g_wake_pipe[0]; }

bool SignalIsIgnored(int signal_number) {
  struct sigaction found;
  return ::sigaction(signal_number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

// Drops the wake-up bytes.
void DrainWakePipe() {
  char buffer[64];
  while (::read(g_wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

void SetNoteForEndingSignal(std::string_view before_signal, std::string_view after_signal) {
  g_note_length = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // A note too long for its room keeps its end, which says what happened.
  const size_t after = std::min(after_signal.size(), kNoteSize);
  const size_t before = std::min(before_signal.size(), kNoteSize - after);
  std::memcpy(g_note, before_signal.data(), before);
  std::memcpy(g_note + before, after_signal.data(), after);
  g_note_before_signal = static_cast<sig_atomic_t>(before);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_note_length = static_cast<sig_atomic_t>(before + after);
}

void ClearNoteForEndingSignal() { g_note_length = 0; }

void EndBySignal(int signal_number) { ::raise(signal_number); }

void InstallSignalHandlers() {
  KeepDescriptions();
  std::vector<int> ending(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    ending.push_back(signal_number);
  }
  ::sigemptyset(&g_handled_signals);
  for (int signal_number : ending) ::sigaddset(&g_handled_signals, signal_number);
  for (int signal_number : {SIGTSTP, SIGCONT, SIGWINCH}) {
    ::sigaddset(&g_handled_signals, signal_number);
  }
  if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;  // key waits then wake for keys alone
  }

  for (int signal_number : ending) {
    struct sigaction found;
    if (::sigaction(signal_number, nullptr, &found) != 0) continue;
    // A signal ignored by whoever started the program stays ignored.
    if (found.sa_handler == SIG_IGN) {
      g_ignored_at_start[signal_number] = true;
      continue;
    }
    Install(signal_number, &EndFromSignal, 0);
  }
  struct sigaction found;
  if (::sigaction(SIGTSTP, nullptr, &found) == 0 && found.sa_handler != SIG_IGN) {
    Install(SIGTSTP, &StopFromSignal, SA_RESTART);
  }
  Install(SIGCONT, &ContinueFromSignal, SA_RESTART);
  Install(SIGWINCH, &ResizeFromSignal, SA_RESTART);
  for (int signal_number : kIgnoredSignals) {
    if (::sigaction(signal_number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) {
      g_ignored_at_start[signal_number] = true;
    }
    ::signal(signal_number, SIG_IGN);
  }
}

SignalsHeldBack::SignalsHeldBack() { ::sigprocmask(SIG_BLOCK, &g_handled_signals, &mask_before_); }

SignalsHeldBack::~SignalsHeldBack() { ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr); }

void SetCommandProcess(pid_t process, int terminal) {
  g_command_process = static_cast<sig_atomic_t>(process);
  g_command_terminal = static_cast<sig_atomic_t>(process > 0 ? terminal : -1);
}

void SendToCommandFromSignal(int signal_number) {
  const int saved_errno = errno;
  if (g_command_process > 0) ::kill(-static_cast<pid_t>(g_command_process), signal_number);
  errno = saved_errno;
}

bool SignalWasIgnoredAtStart(int signal_number) {
  return signal_number > 0 && signal_number < NSIG && g_ignored_at_start[signal_number];
}

}  // namespace modscout::os
