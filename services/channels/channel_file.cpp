/*
 * Shortens host paths under the drive's root for messages.
 */
#include "services/channels/channel_file.h"

namespace modscout {

std::string ShownName(std::string_view drive_root, const std::string& host_path) {
  std::string root(drive_root);
  // Without the slash, root /c would match /cd/x.
  if (!root.ends_with('/')) root += '/';
  return host_path.starts_with(root) ? host_path.substr(root.size()) : host_path;
}

}  // namespace modscout
