// The objects of one run, each service the finder calls among them: made at
// the program's start for the start directory, or by a test for a scratch
// directory, and handed to whatever uses them.
#pragma once

#include <string>

#include "dos/drive.h"
#include "os/terminal.h"
#include "services/commands/command.h"
#include "services/commands/work_files.h"
#include "services/errors/run_error.h"
#include "services/files/channel_table.h"
#include "services/files/work_file_registry.h"
#include "services/notes/user_notes.h"
#include "services/screen/console.h"
#include "services/screen/keyboard.h"
#include "services/text/text.h"

namespace modscout {

class Run {
 public:
  // The run on drive C: at `drive_root`, the host's own file system, given
  // the words argv[1..] (none for a test's run).
  explicit Run(std::string drive_root, int argc = 0, const char* const* argv = nullptr);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The command tail made of the words: leading blanks skipped, stopped at
  // the first CR or NUL, a-z made capitals.
  Text CommandTail(Where where = Where::current()) const;
  // Ends the program normally: every channel is closed (a failure there is
  // reported), the terminal given back, exit status 0.
  [[noreturn]] void EndProgram(Where where = Where::current()) const { throw ProgramEnd{where}; }

  // In the order they are made, each on those before it.
  dos::Drive drive;
  os::Terminal terminal;
  Notes notes;
  // The console and the keyboard, both on the run's terminal (the keyboard
  // and screen terminals), of which nothing is opened before the console
  // starts.
  Console console;
  Keyboard keyboard;
  // The work files the run has reserved, and its lock on the start directory.
  WorkFileRegistry registry;
  // The numbered channels on text files.
  ChannelTable files;
  Commands commands;
  WorkFiles work_files;

 private:
  Text raw_tail_;
};

}  // namespace modscout
