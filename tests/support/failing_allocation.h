// The test program's allocator, made to fail once on demand, as when the
// memory for texts has run out; every other allocation goes on as usual.
// The replacements are the program's own: include this in one source file
// of a test program only.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

// The next allocation fails once when this is set.
static std::atomic<bool> fail_next_allocation{false};

void* operator new(std::size_t size) {
  if (fail_next_allocation.exchange(false)) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The memory comes from malloc above, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop
