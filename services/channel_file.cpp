/*
 * Notes a failed host call's file for the user, then raises the error; also caps file lengths at
 * the 32-bit maximum.
 */
#include "services/channel_file.h"

#include <limits>

#include "services/drive.h"
#include "services/system.h"
#include "services/text_file.h"
#include "services/user_notes.h"

namespace modscout {

std::string ShownName(const std::string& host_path) {
  std::string root = host::RunDrive().host_root();
  // Keeps root /a from matching /ab/x.
  if (!root.ends_with('/')) root += '/';
  return host_path.starts_with(root) ? host_path.substr(root.size()) : host_path;
}

void RaiseHostError(int error, const std::string& host_path, Where where, int reason) {
  // The default `reason` is read at the call, before this can change it.
  PassDueOutput();
  NoteFailure(ShownName(host_path), ReasonOf(reason));
  RaiseError(error, where);
}

int32_t SizeOf(const ChannelFile& file, Where where) {
  int64_t size = 0;
  if (int error = file.file.Size(size)) RaiseHostError(error, file.host_path, where);
  // 2147483648 gives 2147483647; the cast alone would make it negative.
  if (size > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(size);
}

}  // namespace modscout
