// A file that a reader ahead of the channels opened and read whole, offered
// to the program's own open of its name, so that it is not opened again.
#pragma once

#include <string>

#include "os/file.h"

namespace modscout {

struct FileReadAhead {
  std::string host_path;      // where the name stood when the file was read
  os::File file;              // still open for reading, its position at the start
  os::FileIdentity identity;  // as read: the same before and after the reading
};

}  // namespace modscout
