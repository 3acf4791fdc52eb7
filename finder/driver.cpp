// The order of the run, step by step.
#include "finder/driver.h"

#include <cstdint>

#include "finder/candidate_list.h"
#include "finder/change_report.h"
#include "finder/code_address.h"
#include "services/run.h"
#include "services/text/numeric.h"
#include "services/text/text.h"

namespace modscout {
namespace {

constexpr CodeSegment At{1};

const char* const kUsageLine = "Ver. 1.01  MODSCOUT USAGE: modscout filespec";

const char* const kKeyPrompt = "  ---  Press Q To Quit Or Any Other Key To Continue  ---";

const char* const kIntroduction[] = {
    "",
    "This Program Searches PRG Files In The Current Directory",
    "And Finds The Change Lines Which Are Then Written To A",
    "TXT File.",
    "",
    kKeyPrompt,
    "",
};

// Shown right below the introduction, on row 8.
const char* const kPhaseMessage = "Finding and Sorting PRG files";

const char* const kFinalMessage = "Line Change Finder All Done";
constexpr int16_t kFinalMessageRow = 23;

}  // namespace

void RunFinder(Run& run) {
  // An empty command tail gets the usage line; the screen is not cleared.
  const Text tail = run.CommandTail(At(0x0020));
  if (Length(tail) == 0) {
    run.console.ShowLine("");
    run.console.ShowLine(kUsageLine);
    run.EndProgram(At(0x0024));
  }

  // The introduction, with its prompt, on a clear screen.
  run.console.ClearScreen();
  for (const char* line : kIntroduction) run.console.ShowLine(line);
  // Where the lines go to a file, the terminal still shows the prompt.
  run.console.RepeatPromptWhereSeen(kKeyPrompt);

  // Exactly one key, waited for asleep while none is typed.
  Text key = run.keyboard.PollKey(At(0x002E));
  while (Length(key) == 0) {
    run.keyboard.AwaitKeyInput(At(0x002E));
    key = run.keyboard.PollKey(At(0x002E));
  }

  // Q or q quits at once.
  if (TextEqual(UpperCase(key, At(0x0032)), "Q")) run.EndProgram(At(0x0032));

  run.console.ShowLine(kPhaseMessage);

  // The file specification: the tail up to and including its first blank.
  const float blank_at = FindText(tail, " ");
  Text file_spec = tail;
  if (blank_at != 0) file_spec = LeftPart(tail, RoundToInteger(blank_at, At(0x003A)), At(0x003A));

  // The candidate list ends the program itself when nothing matched.
  BuildCandidateList(run, file_spec);
  WriteChangeReports(run);

  run.console.MoveCursor(kFinalMessageRow, 1, At(0x0043));
  run.console.ShowLine(kFinalMessage);
  run.EndProgram(At(0x0045));
}

}  // namespace modscout
