// What every channel holds, input or output: the open file and the names it
// goes by.
#pragma once

#include <string>
#include <string_view>

#include "services/host/host_file.h"

namespace modscout {

struct ChannelFile {
  host::HostFile file;
  std::string path;       // resolved DOS path, what the sharing rule compares
  std::string host_path;  // the file on the host, for the user's notes
};

// A host path as the user knows it: relative to the current directory,
// which is the drive's root `drive_root`.
std::string ShownName(std::string_view drive_root, const std::string& host_path);

}  // namespace modscout
