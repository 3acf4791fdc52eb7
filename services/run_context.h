// The objects of one run: made by StartProgram for the program, or by a
// test for its scratch directory, and reached by the services through here
// alone.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "dos/drive.h"
#include "os/terminal.h"
#include "services/channel_table.h"
#include "services/console.h"
#include "services/drive.h"
#include "services/line_cursor.h"
#include "services/text_file.h"
#include "services/work_file_claims.h"

namespace modscout {

namespace host {
class ReadAhead;
}  // namespace host
class ListedNames;

class RunContext {
 public:
  // The run on drive C: at `drive_root`, the host's own file system.
  explicit RunContext(std::string drive_root);
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  host::Drive& drive() { return service_drive_; }
  // The keyboard and screen terminals; nothing is opened before the console
  // starts.
  os::Terminal& terminal() { return terminal_; }
  Console& console() { return console_; }
  // Key bytes read from the keyboard but not yet decoded into a keystroke.
  std::string& undecoded_key_bytes() { return undecoded_key_bytes_; }

  // The read-ahead threads of the run, started at the first call, with a
  // few threads where the machine has processors to spare; they stop with
  // the run.
  host::ReadAhead& read_ahead();
  host::ReadAhead* read_ahead_if_started() { return read_ahead_.get(); }
  // The list whose files are read ahead, when one is followed.
  std::unique_ptr<ListedNames>& listed_names() { return listed_names_; }
  // The numbered channels on text files, and the plain lines each channel
  // number has in hand for the inline ReadLine and AtEnd.
  ChannelTable& channels() { return channels_; }
  // The work files the run has claimed, and its lock on the start directory.
  WorkFileClaims& work_files() { return work_files_; }
  LineCursor* lines_in_hand() { return lines_in_hand_.data(); }

 private:
  dos::DosFileSystem drive_;
  host::Drive service_drive_;
  os::Terminal terminal_;
  Console console_;
  std::string undecoded_key_bytes_;
  WorkFileClaims work_files_;
  // Made last, so that they go first: the threads stop before the drive.
  std::unique_ptr<host::ReadAhead> read_ahead_;
  std::unique_ptr<ListedNames> listed_names_;
  // Last of all, so that the channels close first, giving their read-ahead
  // buffers back while the read-ahead is still there.
  std::array<LineCursor, channel_lines::kNumbers> lines_in_hand_{};
  ChannelTable channels_{lines_in_hand_.data()};
};

// The run's objects. The program installs them at its start; a service
// reached before that (a test without a scratch drive) ends the process.
RunContext& TheRun();

// The same, or nullptr when none is installed.
RunContext* InstalledRun();

// Makes `run` the run's objects (nullptr: none) until another is installed;
// returns the one installed before.
RunContext* InstallRun(RunContext* run);

// For a test: a run on `drive_root`, installed while this lives.
class ScopedRun {
 public:
  explicit ScopedRun(std::string drive_root)
      : run_(std::move(drive_root)), before_(InstallRun(&run_)) {}
  ~ScopedRun() { InstallRun(before_); }
  ScopedRun(const ScopedRun&) = delete;
  ScopedRun& operator=(const ScopedRun&) = delete;

 private:
  RunContext run_;
  RunContext* before_;
};

}  // namespace modscout
