// What every channel holds, input or output: the open file and the names it
// goes by; and how a failing host call on it ends the program.
#pragma once

#include <cstdint>
#include <string>

#include "services/host_file.h"
#include "services/text.h"

namespace modscout {

struct ChannelFile {
  host::HostFile file;
  std::string path;       // resolved DOS path, what the sharing rule compares
  std::string host_path;  // the file on the host, for the user's notes
};

// A host path as the user knows it: relative to the current directory.
std::string ShownName(const std::string& host_path);

// A host call on the file failed: the user's note names the file with the
// system's reason, then the run-time error `error` ends the program.
[[noreturn]] void RaiseHostError(int error, const std::string& host_path, Where where,
                                 int reason = host::LastHostError());

// The file's size as FileLength gives it: the largest length when it is
// longer.
int32_t SizeOf(const ChannelFile& file, Where where);

}  // namespace modscout
