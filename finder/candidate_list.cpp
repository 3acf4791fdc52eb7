// The candidate list: the program files the directory listing names.
#include "finder/candidate_list.h"

#include <cstdint>

#include "services/system.h"
#include "services/text_file.h"

namespace modscout {
namespace {

// The address that the run-time error report shows for a call of this file
// that fails: this file's segment and the call's own offset, fixed so that
// the report stays the same whatever lines move.
constexpr Where At(uint16_t offset) { return Where::At(2, offset); }

// A listing file shorter than this names no file.
constexpr int32_t kListingThreshold = 71;

const char* const kNoFilesMessage = "No QVD PRG Files In This Directory That Matched Filespec";

}  // namespace

void BuildCandidateList(const Text& file_spec) {
  // 1. The command interpreter lists the matching files into the listing file.
  RunCommand(
      Concatenate(Concatenate("DIR ", file_spec, At(0x0015)), "  > FILETEMP.001", At(0x0015)),
      At(0x0015));

  // 2. Blank whatever the interpreter left in the first 27 columns of row 9.
  MoveCursor(9, 1, At(0x0018));
  ShowLine(Text(27, ' '));

  // 3. Read the listing on channel 1.
  OpenInput("FILETEMP.001", 1, At(0x001C));

  // 4. A short listing: nothing matched.
  if (FileLength(1, At(0x001F)) < kListingThreshold) {
    CloseChannel(1, At(0x0020));
    RunCommand("DEL FILETEMP.001", At(0x0021));
    ShowLine(" ");
    ShowLine(kNoFilesMessage);
    EndProgram(At(0x0024));
  }

  // 5. Every listing line with PRG in columns 10 to 12 names a program file.
  OpenOutput("FILETEMP.002", 2, At(0x0028));
  while (!AtEnd(1, At(0x0029))) {
    const Text line = ReadLine(1, At(0x002A));
    if (TextEqual(MidPart(line, 10, 3, At(0x002B)), "PRG")) {
      WriteLine(
          2, Concatenate(TrimRight(LeftPart(line, 8, At(0x002C)), At(0x002C)), ".PRG", At(0x002C)),
          At(0x002C));
    }
  }

  // 6. Done with the listing.
  CloseChannel(1, At(0x0031));
  CloseChannel(2, At(0x0032));
  RunCommand("DEL FILETEMP.001", At(0x0033));
}

}  // namespace modscout
