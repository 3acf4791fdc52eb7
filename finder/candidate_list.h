// The candidate-list phase: has the command interpreter list the
// file specification into FILETEMP.001 and keeps the program files' names in
// FILETEMP.002. Ends the program itself when nothing matched.
#pragma once

#include "services/text/text.h"

namespace modscout {

class Run;

void BuildCandidateList(Run& run, const Text& file_spec);

}  // namespace modscout
