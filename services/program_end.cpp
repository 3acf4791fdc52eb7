// The program's start and its normal end.
#include <cstdio>
#include <cstdlib>

#include "services/system.h"
#include "services/text.h"
#include "services/text_file.h"

namespace modscout {

void StartProgram(int argc, const char* const* argv) {
  SetCommandWords(argc, argv);
  StartConsole();
}

void EndProgram(Where where) {
  // Text still held for a channel reaches its file; a failure here ends the
  // program through its own error report.
  CloseAll(where);
  LeaveProgram();
}

void LeaveProgram() {
  ReleaseConsole();
  std::fflush(nullptr);
  std::exit(0);
}

}  // namespace modscout
