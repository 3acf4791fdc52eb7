// Where a service was called from.
#pragma once

#include <cstdint>

namespace modscout {

// Where a service was called from; the run-time error report names it. A
// caller names its call by a fixed address, At(segment, offset), that stays
// the same whatever lines move; as a default argument, Where::current()
// names the caller's source line instead (the builtins take the place where
// the outermost default argument is used). Small enough to travel in
// registers, as it goes with every call.
class Where {
 public:
  static constexpr Where current(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) {
    return Where(file, line, 0, 0);
  }
  static constexpr Where At(uint16_t segment, uint16_t offset) {
    return Where(nullptr, 0, segment, offset);
  }
  constexpr Where() = default;
  constexpr unsigned line() const { return line_; }
  constexpr bool has_address() const { return file_ == nullptr; }
  constexpr uint16_t segment() const { return segment_; }
  constexpr uint16_t offset() const { return offset_; }

 private:
  constexpr Where(const char* file, unsigned line, uint16_t segment, uint16_t offset)
      : file_(file), line_(line), segment_(segment), offset_(offset) {}
  const char* file_ = "";  // nullptr: the call names its address
  unsigned line_ = 0;
  uint16_t segment_ = 0;
  uint16_t offset_ = 0;
};

}  // namespace modscout
