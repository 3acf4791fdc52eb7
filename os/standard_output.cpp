/*
 * Gathers output in one fixed buffer shared by the writer, the flush and the signal handler's
 * sender. Writes append to it, and a flush empties it when the next piece would not fit, before
 * input is read and at normal exit.
 */
#include "os/standard_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "os/file.h"
#include "os/retry.h"
#include "os/signal_hooks.h"

namespace modscout::os {
namespace {

// Standard output not yet written: bytes are copied in before the count
// grows, so the handler always finds whole bytes.
constexpr size_t kOutputHeld = 8192;
char g_output[kOutputHeld];
volatile sig_atomic_t g_output_count = 0;

}  // namespace

void SendHeldOutputFromSignal() {
  if (g_output_count > 0) {
    // One bare write, since a handler may call only async-signal-safe functions.
    ssize_t ignored = ::write(STDOUT_FILENO, g_output, static_cast<size_t>(g_output_count));
    (void)ignored;
  }
}

void FlushStandardOutput() {
  const size_t count = static_cast<size_t>(g_output_count);
  if (count == 0) return;
  WriteEveryByte(STDOUT_FILENO, std::string_view(g_output, count));
  g_output_count = 0;
}

void WriteStandardOutput(std::string_view bytes) {
  static const bool flushed_at_exit = std::atexit(FlushStandardOutput) == 0;
  (void)flushed_at_exit;
  // With 8000 bytes held, 192 more still fit; 193 flush first.
  if (bytes.size() > kOutputHeld - static_cast<size_t>(g_output_count)) FlushStandardOutput();
  // The buffer is empty by now, so writing a large piece directly keeps the bytes in order.
  if (bytes.size() >= kOutputHeld) {
    WriteEveryByte(STDOUT_FILENO, bytes);
    return;
  }
  const size_t count = static_cast<size_t>(g_output_count);
  std::memcpy(g_output + count, bytes.data(), bytes.size());
  g_output_count = static_cast<sig_atomic_t>(count + bytes.size());
}

bool StandardErrorIsStandardOutput() {
  struct stat output;
  struct stat error;
  if (::fstat(STDOUT_FILENO, &output) != 0 || ::fstat(STDERR_FILENO, &error) != 0) return false;
  return output.st_dev == error.st_dev && output.st_ino == error.st_ino;
}

std::optional<char> ReadStandardInputByte() {
  // A prompt still held must appear before the read blocks.
  FlushStandardOutput();
  char byte = 0;
  const ssize_t count = RetryOnInterrupt([&] { return ::read(STDIN_FILENO, &byte, 1); });
  if (count == 1) return byte;
  return std::nullopt;
}

}  // namespace modscout::os
