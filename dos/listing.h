// DIR: the directory listing, in the format DOS writes it.
#pragma once

#include "dos/command_parts.h"
#include "dos/drive.h"

namespace modscout::dos {

// Lists the entries that the command's name selects (all of the current
// directory without one): a header, one line per entry, the totals; "File
// not found" when nothing matches. A listing of a directory other than the
// root is told in `listed`, when given.
void ListDirectory(Drive& drive, const Arguments& arguments, Output& out,
                   ListedDirectory* listed = nullptr);

}  // namespace modscout::dos
