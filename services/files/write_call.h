// The bytes that several writes on a channel would write one after the
// other, given in one call: the bytes up to end are those of a write made
// at `where`, which fails, and flushes what it fills, as that write would.
#pragma once

#include <cstddef>

#include "services/errors/where.h"

namespace modscout {

struct WriteCall {
  size_t end;
  Where where;
};

}  // namespace modscout
