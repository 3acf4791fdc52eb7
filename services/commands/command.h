// Commands: a command line handed to the command interpreter that COMSPEC
// names, the built-in one for COMMAND.COM.
#pragma once

#include <string_view>

#include "dos/interpreter.h"
#include "services/errors/where.h"
#include "services/text/text.h"

namespace modscout {

class ChannelTable;
class Console;
class Notes;
class WorkFileRegistry;

class Commands {
 public:
  // Commands on the run's drive, the built-in interpreter's output on its
  // console, the console suspended for a host interpreter. The channels'
  // pending output is flushed before each command, and the work files it
  // makes are entered in `work_files`.
  Commands(dos::Drive& drive, Console& console, ChannelTable& channels,
           WorkFileRegistry& work_files, Notes& notes)
      : drive_(drive),
        console_(console),
        channels_(channels),
        work_files_(work_files),
        notes_(notes) {}

  void RunCommand(const Text& command_line, Where where = Where::current());
  // RunCommand of "DEL name", the same in every way; for a name that is one
  // word of the line, the built-in interpreter is given the name itself,
  // and the line is made only for a host interpreter.
  void RunDel(const Text& name, Where where = Where::current());

 private:
  void RunBuiltIn(const Text& command_line, Where where);
  void RunOnHost(const Text& interpreter, const Text& command_line, Where where);
  // The file a DEL (or ERASE) command line names, when it names one file,
  // no wildcard, and that file is there: its name as the notes show it;
  // empty otherwise.
  std::string FileLeftByDel(std::string_view command_line);

  dos::Drive& drive_;
  Console& console_;
  ChannelTable& channels_;
  WorkFileRegistry& work_files_;
  Notes& notes_;
  dos::LoneDeleteStorage lone_delete_;  // RunDel's, kept for the next
};

// The command interpreter's path, read from this process's environment as
// each command does: the value of the first entry starting exactly with
// "COMSPEC=", else "\COMMAND.COM".
Text InterpreterPath();
// Whether the path's last component (split at / and \) is COMMAND.COM in
// any case: such commands run in the built-in interpreter.
bool IsBuiltInInterpreter(std::string_view path);

}  // namespace modscout
