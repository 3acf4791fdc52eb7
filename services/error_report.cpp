// The run-time error report, the short report, and the texts they show.
#include "services/error_report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "services/common/error_numbers.h"
#include "services/console/console.h"
#include "services/keyboard.h"
#include "services/program.h"
#include "services/run_channels.h"
#include "services/run_context.h"
#include "services/text_file.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

ErrorHook g_error_hook = nullptr;

// Reports under way: closing the channels may fail and report again, each
// time with one channel fewer open. The bound only guards against a closing
// that never makes progress.
int g_reports_under_way = 0;
constexpr int kMostNestedReports = 256;

constexpr std::chrono::milliseconds kPauseBeforeKeyWait{200};

struct NumberedMessage {
  int number;
  const char* message;
};

constexpr NumberedMessage kErrorMessages[] = {
    {kIllegalFunctionCall, "Illegal function call"},
    {kOverflow, "Overflow"},
    {kOutOfMemory, "Out of memory"},
    {kDivisionByZero, "Division by zero"},
    {kTypeMismatch, "Type mismatch"},
    {kOutOfStringSpace, "Out of string space"},
    {kDeviceFault, "Device fault"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kBadFileMode, "Bad file mode"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEnd, "Input past end of file"},
    {kBadRecordNumber, "Bad record number"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
};

// Both standard input and output on the console: the user reads the report
// before the screen is given back.
void AwaitKeyToReturn(Console& console, Keyboard& keyboard) {
  console.WriteBytes("\r\nHit any key to return to system");
  keyboard.AwaitNewKey(kPauseBeforeKeyWait);
  console.WriteBytes("\r\n");
}

}  // namespace

void SetErrorHookForTesting(ErrorHook hook) { g_error_hook = hook; }

Text ErrorMessage(int number) {
  for (const NumberedMessage& entry : kErrorMessages) {
    if (entry.number == number) return entry.message;
  }
  return "Unprintable error";
}

Text ErrorLocation(Where where) {
  // A call that names no address of its own is shown by its source line.
  const unsigned segment = where.has_address() ? where.segment() : 0;
  const unsigned offset = where.has_address() ? where.offset() : where.line() & 0xFFFFu;
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", segment, offset);
  return location;
}

void RaiseError(int number, Where where) {
  // A pending flush of output fails first, if it fails.
  FlushPendingOutput();
  if (g_error_hook != nullptr) {
    g_error_hook(number, where);
    std::abort();  // a hook must not return: the failing operation never completes
  }
  ++g_reports_under_way;
  RunContext& run = TheRun();
  Console& console = run.console();
  console.WriteBytes("\r\n" + ErrorMessage(number) + " in module MODSCOUT at address " +
                     ErrorLocation(where) + "\r\n");
  if (g_reports_under_way <= kMostNestedReports) CloseAll(where);
  if (console.StandardInputIsConsole() && console.StandardOutputIsConsole()) {
    AwaitKeyToReturn(console, run.keyboard());
  }
  LeaveProgram();
}

void ShortReport(const Text& message) {
  // In pieces: this may run when memory is exhausted.
  Console& console = TheRun().console();
  console.WriteBytes("\r\n");
  console.WriteBytes(message);
  console.WriteBytes("\r\n");
  LeaveProgram();
}

void ReportOutOfMemory() {
  NoteOutOfMemory();
  ShortReport("Out of memory");
}

}  // namespace modscout
