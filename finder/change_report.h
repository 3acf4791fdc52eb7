// The report phase: a change report for every program file named in
// FILETEMP.002; reports without a change block are deleted again.
#pragma once

namespace modscout {

class Run;

void WriteChangeReports(Run& run);

}  // namespace modscout
