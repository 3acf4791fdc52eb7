// The finder's whole run: usage line or introduction, key prompt, the
// candidate list, the change reports, the final message.
#pragma once

namespace modscout {

class Run;

[[noreturn]] void RunFinder(Run& run);

}  // namespace modscout
