// The fixed addresses that name the finder's calls.
#pragma once

#include <cstdint>

#include "services/errors/where.h"

namespace modscout {

// Each call of the finder that may fail names a fixed address SSSS:OOOO,
// the one the run-time error report shows for it: the segment of the
// call's file and the call's own offset. Being fixed, the report stays the
// same whatever lines move. A file names its segment once,
//   constexpr CodeSegment At{1};
// and each call its offset: At(0x0012).
struct CodeSegment {
  uint16_t segment;
  constexpr Where operator()(uint16_t offset) const { return Where::At(segment, offset); }
};

}  // namespace modscout
