// The run's channels as the other services use them: the pending flushes
// carried out before anything else of the run is seen, a channel's error
// raised, a file named as the user knows it.
#pragma once

#include <string>

#include "services/channels/channel_error.h"
#include "services/channels/channel_table.h"

namespace modscout {

// The channel table of the run installed now.
ChannelTable& RunChannels();

// Output channels hold the flushes of full buffers back; they are carried
// out here, before anything else of the run is seen (an error report, a
// note, a command): one that fails raises its error as if at the write that
// made it.
void FlushPendingOutput();

// Notes what the error's note tells, then raises its run-time error.
[[noreturn]] void RaiseChannelError(const ChannelError& error);

// A host path as the user knows it: relative to the current directory, and
// escaped (see Escaped), since anyone who may create files there chooses
// the bytes a note would send to the terminal.
std::string ShownName(const std::string& host_path);
// The same as it stands, for a shell command the user is shown.
std::string ShownPath(const std::string& host_path);

}  // namespace modscout
