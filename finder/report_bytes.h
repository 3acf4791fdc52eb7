// Bytes of a report and the writes that make them, one after the other, as
// a report body builds them: each line appended in place, the copy of its
// text the only call, since a body of short lines makes a dozen writes for
// every block of changes.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

#include "services/errors/where.h"
#include "services/files/write_call.h"

namespace modscout {

// Elements appended one after the other, in storage that doubles as it
// fills, as a std::vector's does. The storage is left as it comes until an
// element is put there (the elements are bytes and plain records).
template <typename T>
class Appended {
  static_assert((std::is_trivially_copyable_v<T> && std::is_aggregate_v<T>) || std::is_scalar_v<T>);

 public:
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return data_.get(); }
  const T& operator[](size_t i) const { return data_.get()[i]; }
  const T& back() const { return data_.get()[size_ - 1]; }
  operator std::string_view() const requires std::same_as<T, char> { return {data_.get(), size_}; }

  void clear() { size_ = 0; }
  // Empty, and the storage given back.
  void Release() {
    data_.reset();
    size_ = 0;
    capacity_ = 0;
  }
  // Room for `more` elements after the last; the first storage made holds
  // at least `first`.
  void MakeRoom(size_t more, size_t first) {
    if (capacity_ - size_ < more) Grow(size_ + more, first);
  }
  // Appends, where there is room for them.
  void Append(const T* from, size_t count) {
    if (count != 0) std::memcpy(data_.get() + size_, from, count * sizeof(T));
    size_ += count;
  }
  void Append(const T& element) { data_.get()[size_++] = element; }

 private:
  [[gnu::noinline]] void Grow(size_t needed, size_t first) {
    const size_t capacity = std::max({needed, 2 * capacity_, first});
    std::unique_ptr<T, Free> data(static_cast<T*>(::operator new(capacity * sizeof(T))));
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_ * sizeof(T));
    data_ = std::move(data);
    capacity_ = capacity;
  }

  struct Free {
    void operator()(T* data) const { ::operator delete(data); }
  };
  std::unique_ptr<T, Free> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct ReportBytes {
  Appended<char> bytes;
  Appended<WriteCall> calls;

  std::string_view text() const { return bytes; }
  void Clear() {
    bytes.clear();
    calls.clear();
  }
  // A line as WriteLine writes it at `where`: its text (after `mark`, joined
  // to it first), then CR LF.
  void WriteLine(std::string_view text, Where where, std::string_view mark = {}) {
    MakeRoom(mark.size() + text.size() + 2, 2);
    bytes.Append(mark.data(), mark.size());
    bytes.Append(text.data(), text.size());
    calls.Append({bytes.size(), where});
    bytes.Append("\r\n", 2);
    calls.Append({bytes.size(), where});
  }
  // A text written at `where`, no line end after it.
  void WriteText(std::string_view text, Where where) {
    MakeRoom(text.size(), 1);
    bytes.Append(text.data(), text.size());
    calls.Append({bytes.size(), where});
  }

 private:
  // A body's first block of changes fits in the first room made, in sizes
  // the allocator keeps at hand for the next report.
  void MakeRoom(size_t more_bytes, size_t more_calls) {
    bytes.MakeRoom(more_bytes, 1000);
    calls.MakeRoom(more_calls, 40);
  }
};

}  // namespace modscout
