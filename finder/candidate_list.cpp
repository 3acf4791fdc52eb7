// The candidate list: the program files the directory listing names.
#include "finder/candidate_list.h"

#include <cstdint>

#include "services/system.h"
#include "services/text_file.h"

namespace modscout {
namespace {

// A listing file shorter than this names no file.
constexpr int32_t kListingThreshold = 71;

const char* const kNoFilesMessage = "No QVD PRG Files In This Directory That Matched Filespec";

}  // namespace

void BuildCandidateList(const Text& file_spec) {
  // 1. The command interpreter lists the matching files into the listing file.
  RunCommand(Concatenate(Concatenate("DIR ", file_spec), "  > FILETEMP.001"));

  // 2. Blank whatever the interpreter left in the first 27 columns of row 9.
  MoveCursor(9, 1);
  ShowLine(Text(27, ' '));

  // 3. Read the listing on channel 1.
  OpenInput("FILETEMP.001", 1);

  // 4. A short listing: nothing matched.
  if (FileLength(1) < kListingThreshold) {
    CloseChannel(1);
    RunCommand("DEL FILETEMP.001");
    ShowLine(" ");
    ShowLine(kNoFilesMessage);
    EndProgram();
  }

  // 5. Every listing line with PRG in columns 10 to 12 names a program file.
  OpenOutput("FILETEMP.002", 2);
  while (!AtEnd(1)) {
    const Text line = ReadLine(1);
    if (TextEqual(MidPart(line, 10, 3), "PRG")) {
      WriteLine(2, Concatenate(TrimRight(LeftPart(line, 8)), ".PRG"));
    }
  }

  // 6. Done with the listing.
  CloseChannel(1);
  CloseChannel(2);
  RunCommand("DEL FILETEMP.001");
}

}  // namespace modscout
