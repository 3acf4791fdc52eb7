// What work on the whole bytes of one file makes, and the work itself: done
// on a worker thread ahead of the program, which takes what was made.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace modscout {

// What the work made of one file, held until the program takes it.
class WorkProduct {
 public:
  virtual ~WorkProduct() = default;
  // The bytes it holds, counted against the bytes held ahead.
  virtual size_t ByteSize() const = 0;
};

// The work on the whole bytes of one file, run on a worker thread: what it
// made, or nullptr when the program is to work on the file synchronously instead. It
// touches nothing shared; std::bad_alloc from it counts as nullptr.
using FileWork = std::function<std::unique_ptr<WorkProduct>(std::string_view bytes)>;

}  // namespace modscout
