// The Linux terminals behind the screen and the keyboard: raw mode through
// termios, the screen terminal and its cursor reports, key bytes kept in a
// buffer of their own so that none are lost to a cursor query.
#include "os/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "os/file.h"
#include "os/screen_output.h"
#include "os/signal_hooks.h"
#include "os/signals.h"
#include "os/standard_output.h"

namespace modscout::os {
namespace {

// How long a terminal may take to answer a cursor query.
constexpr int kCursorReplyTimeoutMs = 300;

constexpr char kEscape = '\x1b';

// Puts back what TakeOverScreen changed while keeping the cursor where it is
// (saved around the region reset, which homes it). Written from a signal
// handler, so it is a fixed text.
constexpr char kReleaseFromSignal[] =
    "\x1b"
    "7\x1b[r\x1b"
    "8\x1b[?7h\x1b[?25h";

// --- State read by the signal handlers: plain values only. ---
int g_keyboard_fd = -1;  // standard input when it is a terminal
struct termios g_keyboard_mode_at_start;
struct termios g_keyboard_raw_mode;
volatile sig_atomic_t g_raw_mode_active = 0;
int g_screen_fd = -1;
volatile sig_atomic_t g_screen_taken_over = 0;
// Set by SIGCONT and SIGWINCH while the screen is taken over; the byte
// written to the wake pipe ends a key wait so that the repaint is done.
volatile sig_atomic_t g_repaint_wanted = 0;
// Set when the program was continued in the background.
volatile sig_atomic_t g_take_back_pending = 0;
// --- State of the ordinary code. ---
bool g_keyboard_checked = false;
bool g_keyboard_mode_saved = false;
bool g_screen_opened_here = false;  // the controlling terminal, opened by us
int g_reply_fd = -1;                // where the screen terminal's answers arrive
bool g_reply_fd_is_keyboard = false;
bool g_cursor_query_unanswered = false;
std::string g_pending_keys;  // read from the keyboard, not yet handed out
void (*g_repaint)() = nullptr;

int KeyboardFd() {
  if (!g_keyboard_checked) {
    g_keyboard_checked = true;
    if (::isatty(STDIN_FILENO) == 1) g_keyboard_fd = STDIN_FILENO;
  }
  return g_keyboard_fd;
}

// Waits until `fd` has bytes to read, at most timeout_ms (negative: no limit).
bool WaitReadable(int fd, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    struct pollfd entry = {fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (entry.revents & POLLIN) != 0;
  }
}

// Appends every byte `fd` has waiting, without waiting for more.
void ReadAvailable(int fd, std::string& bytes) {
  char buffer[256];
  while (WaitReadable(fd, 0)) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;  // looks again whether bytes wait
    if (count <= 0) return;
    bytes.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace

// The terminals as found at start. Only async-signal-safe calls.
void PutTerminalsBackFromSignal() {
  if (g_screen_taken_over != 0 && g_screen_fd >= 0) {
    ssize_t ignored = ::write(g_screen_fd, kReleaseFromSignal, sizeof kReleaseFromSignal - 1);
    (void)ignored;
  }
  if (g_raw_mode_active != 0 && g_keyboard_fd >= 0) {
    ::tcsetattr(g_keyboard_fd, TCSANOW, &g_keyboard_mode_at_start);
  }
}

namespace {

// Whether another process group has the terminal (a job put in the
// background). A terminal that is not the controlling one tells nothing.
bool InBackground() {
  const int fd = g_keyboard_fd >= 0 ? g_keyboard_fd : g_screen_fd;
  if (fd < 0) return false;
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground > 0 && foreground != ::getpgrp();
}

}  // namespace

void AskForRepaintFromSignal() {
  if (g_screen_taken_over == 0) return;
  g_repaint_wanted = 1;
  WakeKeyWait();
}

// Raw mode at once; the screen (region, cursor mark, contents) through the
// repaint. A program continued in the background leaves the terminal to the
// shell.
void TakeTerminalsBackFromSignal() {
  if (InBackground()) {
    g_take_back_pending = 1;  // when the job has the terminal again
    return;
  }
  g_take_back_pending = 0;
  if (g_raw_mode_active != 0 && g_keyboard_fd >= 0) {
    ::tcsetattr(g_keyboard_fd, TCSANOW, &g_keyboard_raw_mode);
  }
  AskForRepaintFromSignal();
}

namespace {

// How often a job in the background that may not be stopped looks whether
// it has the terminal again.
constexpr int kBackgroundLookMs = 250;

// Waits, asleep, until the keyboard has bytes to read or is gone, repainting
// whenever a signal asks for it. A job in the background stops as a read of
// the terminal would stop it (SIGTTIN), so that fg continues it with SIGCONT
// and the terminal is taken back; the keyboard is the shell's meanwhile.
KeyboardWait SleepUntilKeyboardReady(int keyboard) {
  for (;;) {
    RepaintScreenIfAsked();
    if (!g_pending_keys.empty()) return KeyboardWait::kReady;
    const bool background = InBackground();
    if (!background && g_take_back_pending != 0) {
      // Brought to the foreground without being continued (it was running).
      const SignalsHeldBack held;
      TakeTerminalsBackFromSignal();
      continue;
    }
    if (background && !SignalIsIgnored(SIGTTIN)) {
      ::raise(SIGTTIN);
      continue;
    }
    // poll passes over a negative descriptor.
    struct pollfd entries[2] = {{background ? -1 : keyboard, POLLIN, 0},
                                {WakePipeReadEnd(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, background ? kBackgroundLookMs : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return KeyboardWait::kGone;
    }
    if ((entries[1].revents & POLLIN) != 0) DrainWakePipe();
    if ((entries[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return KeyboardWait::kGone;
    if ((entries[0].revents & POLLIN) != 0) return KeyboardWait::kReady;
  }
}

struct termios RawModeOf(const struct termios& mode) {
  struct termios raw = mode;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool SameTerminal(int fd_a, int fd_b) {
  struct stat a;
  struct stat b;
  if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

// Finds the descriptor on which the screen terminal's answers arrive.
void ChooseReplyFd() {
  const int keyboard = KeyboardFd();
  if (keyboard >= 0 && SameTerminal(keyboard, g_screen_fd)) {
    g_reply_fd = keyboard;
    g_reply_fd_is_keyboard = true;
    return;
  }
  if (g_screen_opened_here) {
    g_reply_fd = g_screen_fd;
    return;
  }
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  if (SameTerminal(tty, g_screen_fd)) {
    g_reply_fd = tty;
  } else {
    ::close(tty);
  }
}

bool ParseNumber(std::string_view bytes, size_t& at, int& number) {
  const size_t start = at;
  number = 0;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - start < 5) {
    number = number * 10 + (bytes[at] - '0');
    ++at;
  }
  return at > start;
}

}  // namespace

std::optional<CursorReply> FindCursorReply(std::string_view bytes) {
  for (size_t at = 0; at + 1 < bytes.size(); ++at) {
    if (bytes[at] != kEscape || bytes[at + 1] != '[') continue;
    size_t next = at + 2;
    int row = 0;
    int column = 0;
    if (!ParseNumber(bytes, next, row) || next >= bytes.size() || bytes[next] != ';') continue;
    ++next;
    if (!ParseNumber(bytes, next, column) || next >= bytes.size() || bytes[next] != 'R') continue;
    return CursorReply{at, next + 1 - at, {row, column}};
  }
  return std::nullopt;
}

std::string ReadTerminalBytes(int timeout_ms) {
  const int keyboard = KeyboardFd();
  if (keyboard < 0) return std::string();
  std::string bytes;
  bytes.swap(g_pending_keys);
  if (bytes.empty() && timeout_ms > 0 && !WaitReadable(keyboard, timeout_ms)) return bytes;
  ReadAvailable(keyboard, bytes);
  return bytes;
}

void DiscardTerminalInput() {
  g_pending_keys.clear();
  const int keyboard = KeyboardFd();
  if (keyboard >= 0) ::tcflush(keyboard, TCIFLUSH);
}

void WaitForTerminalKey() {
  const int keyboard = KeyboardFd();
  if (keyboard < 0) return;
  if (!g_pending_keys.empty()) {
    g_pending_keys.clear();
    return;
  }
  for (;;) {
    if (SleepUntilKeyboardReady(keyboard) == KeyboardWait::kGone) return;
    if (!g_pending_keys.empty()) {
      g_pending_keys.clear();
      return;
    }
    char buffer[64];
    const ssize_t count = ::read(keyboard, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return;
    // A key that sends a sequence: take the rest of it as well, so that it
    // does not reach whatever reads the terminal next.
    if (buffer[count - 1] == kEscape || buffer[0] == kEscape) {
      std::string rest;
      if (WaitReadable(keyboard, kKeySequenceRestMs)) ReadAvailable(keyboard, rest);
    }
    return;
  }
}

KeyboardWait WaitForKeyboardInput() {
  const int keyboard = KeyboardFd();
  if (keyboard < 0) return KeyboardWait::kGone;
  FlushStandardOutput();
  return SleepUntilKeyboardReady(keyboard);
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool CanDrawScreen(const char* term, std::optional<TerminalSize> size, TerminalSize needed) {
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  return !size || (size->rows >= needed.rows && size->columns >= needed.columns);
}

void EnterRawMode() {
  const int keyboard = KeyboardFd();
  if (keyboard < 0 || g_raw_mode_active != 0) return;
  const SignalsHeldBack held;
  if (!g_keyboard_mode_saved) {
    if (::tcgetattr(keyboard, &g_keyboard_mode_at_start) != 0) return;
    g_keyboard_raw_mode = RawModeOf(g_keyboard_mode_at_start);
    g_keyboard_mode_saved = true;
  }
  if (::tcsetattr(keyboard, TCSANOW, &g_keyboard_raw_mode) == 0) g_raw_mode_active = 1;
}

void LeaveRawMode() {
  if (g_raw_mode_active == 0) return;
  const SignalsHeldBack held;
  ::tcsetattr(g_keyboard_fd, TCSANOW, &g_keyboard_mode_at_start);
  g_raw_mode_active = 0;
}

bool OpenScreenTerminal() {
  if (g_screen_fd >= 0) return true;
  if (StandardOutputIsTerminal()) {
    g_screen_fd = STDOUT_FILENO;
  } else {
    g_screen_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_screen_fd < 0) return false;
    g_screen_opened_here = true;
  }
  ChooseReplyFd();
  return true;
}

std::optional<TerminalSize> ScreenTerminalSize() {
  if (g_screen_fd < 0) return std::nullopt;
  struct winsize size;
  if (::ioctl(g_screen_fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

std::optional<CursorPosition> QueryCursorPosition() {
  if (g_screen_fd < 0 || g_reply_fd < 0 || g_cursor_query_unanswered) return std::nullopt;
  FlushScreenTerminal();

  // The answer must arrive unechoed and without waiting for a line end.
  const bool needs_own_mode = !(g_reply_fd_is_keyboard && g_raw_mode_active != 0);
  struct termios mode_before;
  bool mode_changed = false;
  if (needs_own_mode && ::tcgetattr(g_reply_fd, &mode_before) == 0) {
    const struct termios raw = RawModeOf(mode_before);
    mode_changed = ::tcsetattr(g_reply_fd, TCSANOW, &raw) == 0;
  }

  WriteEveryByte(g_screen_fd, "\x1b[6n");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(kCursorReplyTimeoutMs);
  std::string received;
  std::optional<CursorReply> reply;
  while (!reply) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !WaitReadable(g_reply_fd, static_cast<int>(left.count()))) break;
    ReadAvailable(g_reply_fd, received);
    reply = FindCursorReply(received);
  }
  if (reply) received.erase(reply->start, reply->length);
  if (mode_changed) ::tcsetattr(g_reply_fd, TCSANOW, &mode_before);

  // Keys typed meanwhile belong to the program only when they came from its
  // keyboard.
  if (g_reply_fd_is_keyboard) g_pending_keys += received;
  if (!reply) {
    g_cursor_query_unanswered = true;  // a terminal that does not answer: ask no more
    return std::nullopt;
  }
  return reply->position;
}

int ScreenTerminalFd() { return g_screen_fd; }

bool ScreenTakenOver() { return g_screen_taken_over != 0; }

void SetScreenTakenOver(bool taken_over) {
  g_screen_taken_over = taken_over ? 1 : 0;
  if (!taken_over) g_repaint_wanted = 0;  // what a command shows next is not the program's
}

void SetScreenRepaint(void (*repaint)()) { g_repaint = repaint; }

void RepaintScreenIfAsked() {
  if (g_repaint_wanted == 0 || g_repaint == nullptr) return;
  g_repaint_wanted = 0;
  g_repaint();
}

}  // namespace modscout::os
