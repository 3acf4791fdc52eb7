// Drive C:'s refusals as the run-time errors they stand for: a name that
// does not resolve, an entry to change that cannot be reached.
#pragma once

#include <string>
#include <string_view>

#include "dos/drive.h"
#include "os/file.h"
#include "services/host/host_errors.h"

namespace modscout::host {

// Resolves a DOS name against drive C:: 0 with `path` filled, or 52 an
// empty name, 68 another drive, 64 a refused character, wildcard, ".."
// above the root or a resolved path over 129 characters.
int ResolveDosName(std::string_view name, dos::DosPath& path, bool allow_wildcards = false);

// The place of an entry to change (see dos::Drive::PlaceOf): none, or 75
// when a directory of the path is a symbolic link, access to it is refused
// or the path is none of the drive's files, 76 when a directory is missing
// or no directory.
Failure PlaceOf(dos::Drive& drive, const std::string& host_path, os::EntryPlace& place);

}  // namespace modscout::host
