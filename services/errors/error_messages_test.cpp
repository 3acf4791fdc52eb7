/*
 * Checks the message lookup and the location format, each by running a table of cases through one
 * function and comparing the returned text. The location cases cover call sites with a fixed
 * address and one that has only a source line.
 */
#include "services/errors/error_messages.h"

#include <gtest/gtest.h>

#include "services/errors/where.h"

namespace modscout {
namespace {

TEST(ErrorMessage, TableAndUnknownNumbers) {
  struct Case {
    int number;
    const char* message;
  };
  // Numbers are written out rather than taken from the named constants, so a changed constant
  // fails here too. The last five have no message.
  const Case cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {11, "Division by zero"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {25, "Device fault"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {63, "Bad record number"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {51, "Unprintable error"},
      {255, "Unprintable error"},
      {-5, "Unprintable error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorMessage(c.number), c.message) << c.number;
}

// A call site without an address of its own; defined at the end of this
// file, where its #line directive disturbs nothing.
Where OnLine65535();

TEST(ErrorLocation, FixedAddressOrElseTheSourceLineInHex) {
  struct Case {
    Where where;
    const char* location;
  };
  const Case cases[] = {
      {Where::At(3, 0x0066), "0003:0066"},
      {Where::At(1, 0xABCD), "0001:ABCD"},  // capitals
      {Where::At(2, 0x0007), "0002:0007"},
      {Where::At(0xFFFF, 0xFFFF), "FFFF:FFFF"},
      {Where::At(0, 0), "0000:0000"},
      {OnLine65535(), "0000:FFFF"},  // no address: the line, in no segment
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorLocation(c.where), c.location);
}

#line 65535 "/src/finder/driver.h"
Where OnLine65535() { return Where::current(); }

}  // namespace
}  // namespace modscout
