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
#include <functional>
#include <iterator>
#include <string>
#include <utility>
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

// How often a job in the background that may not be stopped looks whether
// it has the terminal again.
constexpr int kBackgroundLookMs = 250;

// With `keyboard_signals` the interrupt, quit and suspend keys send their
// signals as `mode` has them do; otherwise they are read as key bytes.
struct termios RawModeOf(const struct termios& mode, bool keyboard_signals = false) {
  struct termios raw = mode;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  if (!keyboard_signals) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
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

int Terminal::KeyboardFd() {
  if (!keyboard_checked_) {
    keyboard_checked_ = true;
    if (::isatty(STDIN_FILENO) == 1) g_terminals_for_signals.keyboard_fd = STDIN_FILENO;
  }
  return g_terminals_for_signals.keyboard_fd;
}

// Waits, asleep, until the keyboard has bytes to read or is gone, repainting
// whenever a signal asks for it. A job in the background stops as a read of
// the terminal would stop it (SIGTTIN), so that fg continues it with SIGCONT
// and the terminal is taken back; the keyboard is the shell's meanwhile.
KeyboardWait Terminal::SleepUntilKeyboardReady(int keyboard) {
  for (;;) {
    RepaintIfAsked();
    if (!pending_keys_.empty()) return KeyboardWait::kReady;
    const bool background = TerminalInBackground();
    if (!background && g_terminals_for_signals.take_back_pending != 0) {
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

std::string Terminal::ReadBytes(int timeout_ms) {
  const int keyboard = KeyboardFd();
  if (keyboard < 0) return std::string();
  std::string bytes;
  bytes.swap(pending_keys_);
  if (bytes.empty() && timeout_ms > 0 && !WaitReadable(keyboard, timeout_ms)) return bytes;
  ReadAvailable(keyboard, bytes);
  return bytes;
}

void Terminal::DiscardInput() {
  pending_keys_.clear();
  const int keyboard = KeyboardFd();
  if (keyboard >= 0) ::tcflush(keyboard, TCIFLUSH);
}

void Terminal::WaitForKey() {
  const int keyboard = KeyboardFd();
  if (keyboard < 0) return;
  if (!pending_keys_.empty()) {
    pending_keys_.clear();
    return;
  }
  for (;;) {
    if (SleepUntilKeyboardReady(keyboard) == KeyboardWait::kGone) return;
    if (!pending_keys_.empty()) {
      pending_keys_.clear();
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

KeyboardWait Terminal::WaitForKeyboardInput() {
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

void Terminal::EnterRawMode() {
  TerminalsForSignals& shared = g_terminals_for_signals;
  const int keyboard = KeyboardFd();
  if (keyboard < 0 || shared.raw_mode_active != 0) return;
  const SignalsHeldBack held;
  if (!keyboard_mode_saved_) {
    if (::tcgetattr(keyboard, &shared.keyboard_mode_at_start) != 0) return;
    shared.keyboard_raw_mode = RawModeOf(shared.keyboard_mode_at_start, keyboard_signals_);
    keyboard_mode_saved_ = true;
  }
  if (::tcsetattr(keyboard, TCSANOW, &shared.keyboard_raw_mode) == 0) shared.raw_mode_active = 1;
}

void Terminal::LeaveRawMode() {
  TerminalsForSignals& shared = g_terminals_for_signals;
  if (shared.raw_mode_active == 0) return;
  const SignalsHeldBack held;
  ::tcsetattr(shared.keyboard_fd, TCSANOW, &shared.keyboard_mode_at_start);
  shared.raw_mode_active = 0;
}

void Terminal::SetKeyboardSignals(bool on) {
  if (keyboard_signals_ == on) return;
  keyboard_signals_ = on;
  if (!keyboard_mode_saved_) return;  // EnterRawMode sets it so
  TerminalsForSignals& shared = g_terminals_for_signals;
  const SignalsHeldBack held;
  shared.keyboard_raw_mode = RawModeOf(shared.keyboard_mode_at_start, on);
  if (shared.raw_mode_active == 0) return;
  // A job in the background leaves the mode alone until it has the
  // terminal again (a change from there would stop it).
  if (TerminalInBackground()) {
    shared.take_back_pending = 1;
    return;
  }
  ::tcsetattr(shared.keyboard_fd, TCSANOW, &shared.keyboard_raw_mode);
}

std::optional<char> Terminal::InterruptByte() const {
  if (!keyboard_mode_saved_) return std::nullopt;
  const struct termios& mode = g_terminals_for_signals.keyboard_mode_at_start;
  const cc_t interrupt = mode.c_cc[VINTR];
  if ((mode.c_lflag & ISIG) == 0 || interrupt == _POSIX_VDISABLE) return std::nullopt;
  return static_cast<char>(interrupt);
}

// Finds the descriptor on which the screen terminal's answers arrive.
void Terminal::ChooseReplyFd() {
  const int screen = g_terminals_for_signals.screen_fd;
  const int keyboard = KeyboardFd();
  if (keyboard >= 0 && SameTerminal(keyboard, screen)) {
    reply_fd_ = keyboard;
    reply_fd_is_keyboard_ = true;
    return;
  }
  if (screen_opened_here_) {
    reply_fd_ = screen;
    return;
  }
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  if (SameTerminal(tty, screen)) {
    reply_fd_ = tty;
  } else {
    ::close(tty);
  }
}

bool Terminal::OpenScreen() {
  int& screen = g_terminals_for_signals.screen_fd;
  if (screen >= 0) return true;
  if (StandardOutputIsTerminal()) {
    screen = STDOUT_FILENO;
  } else {
    screen = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (screen < 0) return false;
    screen_opened_here_ = true;
  }
  ChooseReplyFd();
  return true;
}

std::optional<TerminalSize> Terminal::ScreenSize() const {
  const int screen = g_terminals_for_signals.screen_fd;
  if (screen < 0) return std::nullopt;
  struct winsize size;
  if (::ioctl(screen, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

std::optional<CursorPosition> Terminal::QueryCursorPosition() {
  const int screen = g_terminals_for_signals.screen_fd;
  if (screen < 0 || reply_fd_ < 0 || cursor_query_unanswered_) return std::nullopt;
  screen_.Flush();

  // The answer must arrive unechoed and without waiting for a line end.
  const bool needs_own_mode =
      !(reply_fd_is_keyboard_ && g_terminals_for_signals.raw_mode_active != 0);
  struct termios mode_before;
  bool mode_changed = false;
  if (needs_own_mode && ::tcgetattr(reply_fd_, &mode_before) == 0) {
    const struct termios raw = RawModeOf(mode_before);
    mode_changed = ::tcsetattr(reply_fd_, TCSANOW, &raw) == 0;
  }

  WriteEveryByte(screen, "\x1b[6n");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(kCursorReplyTimeoutMs);
  std::string received;
  std::optional<CursorReply> reply;
  while (!reply) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !WaitReadable(reply_fd_, static_cast<int>(left.count()))) break;
    ReadAvailable(reply_fd_, received);
    reply = FindCursorReply(received);
  }
  if (reply) received.erase(reply->start, reply->length);
  if (mode_changed) ::tcsetattr(reply_fd_, TCSANOW, &mode_before);

  // Keys typed meanwhile belong to the program only when they came from its
  // keyboard.
  if (reply_fd_is_keyboard_) pending_keys_ += received;
  if (!reply) {
    cursor_query_unanswered_ = true;  // a terminal that does not answer: ask no more
    return std::nullopt;
  }
  return reply->position;
}

void Terminal::SetRepaint(std::function<void()> repaint) { repaint_ = std::move(repaint); }

void Terminal::RepaintIfAsked() {
  volatile sig_atomic_t& wanted = g_terminals_for_signals.repaint_wanted;
  if (wanted == 0 || !repaint_) return;
  wanted = 0;
  repaint_();
}

}  // namespace modscout::os
