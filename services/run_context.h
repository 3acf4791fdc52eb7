// The objects of one run: made by StartProgram for the program, or by a
// test for its scratch directory, and reached by the services through here
// alone.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "dos/drive.h"
#include "os/terminal.h"
#include "services/channels/channel_table.h"
#include "services/channels/work_file_claims.h"
#include "services/console/console.h"
#include "services/keyboard.h"

namespace modscout {

class RunContext {
 public:
  // The run on drive C: at `drive_root`, the host's own file system.
  explicit RunContext(std::string drive_root);
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  dos::Drive& drive() { return drive_; }
  // The console and the keyboard, both on the run's terminal (the keyboard
  // and screen terminals), of which nothing is opened before the console
  // starts.
  Console& console() { return console_; }
  Keyboard& keyboard() { return keyboard_; }

  // The numbered channels on text files.
  ChannelTable& channels() { return channels_; }
  // The work files the run has claimed, and its lock on the start directory.
  WorkFileClaims& work_files() { return work_files_; }

 private:
  dos::Drive drive_;
  os::Terminal terminal_;
  Console console_;
  Keyboard keyboard_;
  WorkFileClaims work_files_;
  ChannelTable channels_;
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
