// The one error of the run: a run-time error number, the call it is raised
// at, and what the user's note tells of it. The service that fails throws
// it; the program's start turns it into the error report.
#pragma once

#include <string>
#include <utility>

#include "services/errors/where.h"

namespace modscout {

class RunError {
 public:
  RunError(int number, Where where, std::string note = {})
      : number_(number), where_(where), note_(std::move(note)) {}

  int number() const { return number_; }
  Where where() const { return where_; }
  // The note's line without "modscout: ", or empty when the error has none.
  // Without one the error holds no memory of its own, so that even a
  // failure for want of memory is told.
  const std::string& note() const { return note_; }

 private:
  int number_;
  Where where_;
  std::string note_;
};

// The program ends normally at `where`: thrown by EndProgram and by a key
// that ends the run, caught at the program's start, which closes every
// channel and gives the terminal back.
struct ProgramEnd {
  Where where;
};

}  // namespace modscout
