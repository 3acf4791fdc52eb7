/*
 * Turns an error number into its message and a call site into a pair of hexadecimal fields. Both
 * functions return a fresh string and keep no state, and the messages come from a constant table
 * searched from the top.
 */
#include "services/errors/error_messages.h"

#include <cstdio>

#include "services/errors/error_numbers.h"

namespace modscout {
namespace {

struct NumberedMessage {
  int number;
  const char* message;
};

// Entries may stand in any order, but of two with the same number only the first would be found.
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

}  // namespace

std::string ErrorMessage(int number) {
  for (const NumberedMessage& entry : kErrorMessages) {
    if (entry.number == number) return entry.message;
  }
  return "Unprintable error";
}

std::string ErrorLocation(Where where) {
  // A call that names no address of its own is shown by its source line.
  const unsigned segment = where.has_address() ? where.segment() : 0;
  const unsigned offset = where.has_address() ? where.offset() : where.line() & 0xFFFFu;
  // Two four-digit fields, the colon and the terminator take 10 bytes.
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", segment, offset);
  return location;
}

}  // namespace modscout
