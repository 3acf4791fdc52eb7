// The candidate-list phase: has the command interpreter list the
// file specification into FILETEMP.001 and keeps the program files' names in
// FILETEMP.002. Ends the program itself when nothing matched.
#pragma once

#include "services/text.h"

namespace modscout {

void BuildCandidateList(const Text& file_spec);

}  // namespace modscout
