// The built-in command interpreter: DIR, DEL and ERASE on drive C:, with
// output redirection. It parses the command line itself; no shell is used.
// Nothing outside the drive is ever written, created or removed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dos/drive.h"
#include "os/file.h"

namespace modscout::dos {

// Receives interpreter output that is not redirected (CR LF line ends).
using ConsoleWriter = std::function<void(std::string_view bytes)>;

// Runs one command line on `drive`. Only the line's last ">" or ">>"
// redirects; a redirection target is an ordinary file on the drive, reached
// with no symbolic link followed ("File creation error" otherwise). Output
// that cannot be written whole into it is taken away again, and the console
// says so. Returns 0, or the errno of the failed write when what was
// written could not be taken away (ENOSPC when the disk took no more).
//
// A caller that passes `redirection` may ask that a ">" target be a new
// file, and learns what became of the target.
struct RedirectionReport {
  // Asked: a ">" target is created as a new file; an entry of that name
  // already there refuses the redirection (EEXIST) and is left alone.
  bool create_new = false;
  // Reported back: the target's resolved DOS path ("C:\FILETEMP.001"; empty without
  // a redirection), the errno that refused it (0: none; EINVAL for a name
  // that does not resolve), the file created for it, still open, and the
  // errno of the output that could not be written whole into it, whether or
  // not it was taken away (0: none; EFBIG past a file-size limit, ENOSPC on
  // a full disk).
  std::string target;
  int refused = 0;
  os::File created;
  int unwritten = 0;
};

// A directory a DIR listed that is not the drive's root: its DOS path, its
// host path, and the name that selects the same entries from within it
// ("*.PRG" for SUB\*.PRG, "*.*" for SUB or SUB\ alone). A caller that
// passes `listed` learns of such a listing there.
struct ListedDirectory {
  DosPath path;
  std::string host_path;
  std::string name_within;
};
int RunBuiltInCommand(std::string_view command_line, const ConsoleWriter& console, Drive& drive,
                      RedirectionReport* redirection = nullptr, ListedDirectory* listed = nullptr);

// Whether `name` is one word of a command line with nothing to redirect:
// not empty, no blank and no ">".
bool IsLoneWord(std::string_view name);
// What DeleteLoneWord resolves a name into, kept by its caller so that
// the storage serves one delete after another.
struct LoneDeleteStorage {
  DosPath path;
  std::string host_path;
};
// Runs "DEL name" for a lone word `name` as RunBuiltInCommand would, without
// making and splitting the command line: the same removal, the same answer
// on the console.
void DeleteLoneWord(std::string_view name, const ConsoleWriter& console, Drive& drive,
                    LoneDeleteStorage& storage);

}  // namespace modscout::dos
