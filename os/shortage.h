// A host that refuses the process a descriptor or memory may find one once
// the process gives back what it holds for work it can do without: the
// layers above name what gives it back, and the calls here that open
// files try once more after it gave something back.
#pragma once

#include <cstddef>

namespace modscout::os {

// Gives back what it can for the calling thread; true when it gave back
// anything. It may be called on any thread.
using ShortageRelief = bool (*)();
void SetShortageRelief(ShortageRelief relief);

// Whether `error`, the errno of a failed call, says the host was short of
// descriptors or memory (EMFILE, ENFILE, ENOMEM) and the relief then gave
// something back, so that the call is worth trying once more. errno is
// kept as it was.
bool Relieved(int error);

// Gives the memory freed so far back to the host where the allocator can,
// and puts its threshold for blocks mapped apart back where it starts:
// freeing a large block mapped apart raises it, so that later blocks of
// that size are carved from the heap instead, where growing one takes room
// for both its old and its new size at once.
void ReturnFreedMemory();

// The bytes of address space the process may still map under its limit
// (RLIMIT_AS): SIZE_MAX without a limit, 0 when what it maps now cannot be
// read.
size_t AddressSpaceLeft();

}  // namespace modscout::os
