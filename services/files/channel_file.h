// What every channel holds, input or output: the open file and the names it
// goes by.
#pragma once

#include <string>
#include <string_view>

#include "os/file.h"
#include "services/errors/host_errors.h"
#include "services/notes/user_notes.h"

namespace modscout {

// A host path as the user knows it: relative to the current directory,
// which is the drive's root `drive_root`.
inline std::string_view ShownPathView(std::string_view drive_root, std::string_view host_path) {
  const bool slash = drive_root.ends_with('/');
  const size_t below = drive_root.size() + (slash ? 0 : 1);
  if (host_path.size() >= below && host_path.starts_with(drive_root) &&
      (slash || host_path[drive_root.size()] == '/')) {
    host_path.remove_prefix(below);
  }
  return host_path;
}
inline std::string ShownPath(std::string_view drive_root, const std::string& host_path) {
  return std::string(ShownPathView(drive_root, host_path));
}

struct ChannelFile {
  os::File file;
  std::string path;             // resolved DOS path, what the sharing rule compares
  std::string host_path;        // the file on the host, for the user's notes
  std::string_view drive_root;  // the root of the drive the file is on

  // The file as a note names it: relative to the current directory, and
  // escaped, since anyone who may create files there chooses the bytes a
  // note would send to the terminal.
  std::string ShownName() const { return Escaped(ShownPath(drive_root, host_path)); }
  // The host call `operation` on the file failed for `error`.
  RunError Failed(Operation operation, int error, Where where) const {
    return HostError(operation, error, ShownName(), where);
  }
};

}  // namespace modscout
