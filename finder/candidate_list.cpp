// The candidate list: the program files the directory listing names.
#include "finder/candidate_list.h"

#include <cstdint>

#include "finder/code_address.h"
#include "services/run.h"

namespace modscout {
namespace {

constexpr CodeSegment At{2};

// The channels of the candidate-list phase.
constexpr int kListing = 1;
constexpr int kCandidateList = 2;

// The shortest listing that names a file (header, one entry line, totals);
// the answer to no match is far shorter.
constexpr int32_t kShortestListingNamingAFile = 71;

// The command interpreter's output may stand in the first columns of this
// row; they are blanked.
constexpr int16_t kBlankedRow = 9;
constexpr int kBlankedWidth = 27;

// A listing line of a file starts with its 8.3 name: the base name blank
// filled to its field, one blank, then the extension's field.
constexpr int16_t kBaseNameWidth = 8;
constexpr int16_t kExtensionColumn = kBaseNameWidth + 2;
constexpr int16_t kExtensionWidth = 3;

const char* const kNoFilesMessage = "No QVD PRG Files In This Directory That Matched Filespec";

}  // namespace

void BuildCandidateList(Run& run, const Text& file_spec) {
  // The work files are this run's own: no other run works in the directory
  // meanwhile, and nothing left there from before is taken for the listing.
  run.work_files.ReserveWorkFile("FILETEMP.001", At(0x0012));

  // The command interpreter lists the matching files into the listing file.
  run.commands.RunCommand(
      Concatenate(Concatenate("DIR ", file_spec, At(0x0015)), "  > FILETEMP.001", At(0x0015)),
      At(0x0015));

  run.console.MoveCursor(kBlankedRow, 1, At(0x0018));
  run.console.ShowLine(Text(kBlankedWidth, ' '));

  run.files.OpenInput("FILETEMP.001", kListing, At(0x001C));

  // A short listing: nothing matched.
  if (run.files.FileLength(kListing, At(0x001F)) < kShortestListingNamingAFile) {
    run.files.CloseChannel(kListing, At(0x0020));
    run.commands.RunCommand("DEL FILETEMP.001", At(0x0021));
    run.console.ShowLine(" ");
    run.console.ShowLine(kNoFilesMessage);
    run.EndProgram(At(0x0024));
  }

  // Every listing line with PRG as its extension names a program file.
  run.work_files.ReserveWorkFile("FILETEMP.002", At(0x0026));
  run.files.OpenOutput("FILETEMP.002", kCandidateList, At(0x0028));
  Text line;  // its storage serves every line in turn
  while (!run.files.AtEnd(kListing, At(0x0029))) {
    run.files.ReadLine(kListing, line, At(0x002A));
    if (TextEqual(MidPart(line, kExtensionColumn, kExtensionWidth, At(0x002B)), "PRG")) {
      const Text base_name = TrimRight(LeftPart(line, kBaseNameWidth, At(0x002C)), At(0x002C));
      run.files.WriteLine(kCandidateList, Concatenate(base_name, ".PRG", At(0x002C)), At(0x002C));
    }
  }

  // Done with the listing.
  run.files.CloseChannel(kListing, At(0x0031));
  run.files.CloseChannel(kCandidateList, At(0x0032));
  run.commands.RunCommand("DEL FILETEMP.001", At(0x0033));
}

}  // namespace modscout
