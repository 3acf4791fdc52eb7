// Work files: the files of fixed names in which a run keeps its
// intermediate results in the start directory (a listing that a command
// writes, a list that the run writes). Each is this run's own: one run
// works in a directory at a time, nothing left there from before is taken
// for this run's, and a work file is read back only while it is the very
// file this run, or the command it ran, created.
#pragma once

#include <string>

#include "services/errors/where.h"
#include "services/text/text.h"

namespace modscout {

class ChannelTable;
class Notes;
class WorkFileRegistry;
namespace dos {
class Drive;
}  // namespace dos

class WorkFiles {
 public:
  WorkFiles(dos::Drive& drive, ChannelTable& channels, WorkFileRegistry& registry, Notes& notes)
      : drive_(drive), channels_(channels), registry_(registry), notes_(notes) {}

  // Makes `name` a work file of this run. The first reservation locks the start
  // directory for the rest of the run: another run working there ends this
  // one with error 70. An entry of that name left from before is removed;
  // where it cannot be (a directory or other special file of that name, a
  // read-only directory, another user's file in a sticky directory), error
  // 75 ends the run, or 70 for a lock or sharing conflict.
  void ReserveWorkFile(const Text& name, Where where = Where::current());

 private:
  // Another run working in the start directory ends this one.
  void LockStartDirectory(Where where);

  dos::Drive& drive_;
  ChannelTable& channels_;
  WorkFileRegistry& registry_;
  Notes& notes_;
};

}  // namespace modscout
