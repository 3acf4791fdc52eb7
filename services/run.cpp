/*
 * Wires one run's services together and normalises the stored raw command tail anew at each
 * request.
 */
#include "services/run.h"

#include <utility>

namespace modscout {

// Members are initialised in the header's declaration order, so registry exists before files takes
// it.
Run::Run(std::string drive_root, int argc, const char* const* argv)
    : drive(std::move(drive_root)),
      console(terminal),
      keyboard(terminal, console, notes),
      files(drive, registry),
      commands(drive, console, files, registry, notes),
      work_files(drive, files, registry, notes),
      raw_tail_(RawCommandTail(argc, argv)) {}

Text Run::CommandTail(Where where) const {
  return MakeText([this] { return NormaliseCommandTail(raw_tail_); }, where);
}

}  // namespace modscout
