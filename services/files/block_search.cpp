#include "services/files/block_search.h"

#include "services/files/text_lines.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace modscout {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// Where the line that ends at `end` begins: just after the last CR or LF in
// bytes[first, end), or `first` where none stands there. Byte by byte.
size_t LineStartBeforePlain(const char* bytes, size_t first, size_t end) {
  while (end > first && bytes[end - 1] != kCarriageReturn && bytes[end - 1] != kLineFeed) --end;
  return end;
}

#if defined(__x86_64__)
// Bit i: whether bytes[at + i] is a CR or an LF, for i below 32.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) unsigned LineEndsAt(const char* bytes,
                                                                                  size_t at) {
  const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
  return static_cast<unsigned>(_mm256_movemask_epi8(
      _mm256_or_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8(kCarriageReturn)),
                      _mm256_cmpeq_epi8(block, _mm256_set1_epi8(kLineFeed)))));
}

// The same, 32 bytes at a time backwards: a line before a change header is
// found in two or three steps instead of one for each of its characters.
__attribute__((target("avx2"))) size_t LineStartBeforeWide(const char* bytes, size_t first,
                                                           size_t end) {
  // Bit 31 of a mask stands for the byte at end - 1.
  for (; end - first >= 32; end -= 32) {
    const unsigned found = LineEndsAt(bytes, end - 32);
    if (found != 0) return end - static_cast<size_t>(__builtin_clz(found));
  }
  // Fewer than 32 bytes left: the 32 before `end` are looked at when they
  // lie in the bytes, those before `first` masked off.
  if (end == first || end < 32) return LineStartBeforePlain(bytes, first, end);
  const unsigned found = LineEndsAt(bytes, end - 32) & ~0u << (first - (end - 32));
  return found != 0 ? end - static_cast<size_t>(__builtin_clz(found)) : first;
}
#endif

#if defined(__x86_64__)
// Bit i: whether bytes[at + i] is a NUL or the end-of-file mark, for i
// below 32.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) unsigned NulsOrMarksAt(
    const char* bytes, size_t at) {
  const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
  return static_cast<unsigned>(_mm256_movemask_epi8(
      _mm256_or_si256(_mm256_cmpeq_epi8(block, _mm256_setzero_si256()),
                      _mm256_cmpeq_epi8(block, _mm256_set1_epi8(kEndOfFileMark)))));
}

// Where the first NUL or end-of-file mark stands in bytes[0, size), or
// size: both in one pass over a block, rather than a search for each.
__attribute__((target("avx2"))) size_t NulOrMarkAvx2(const char* bytes, size_t size) {
  size_t at = 0;
  for (; size - at >= 64; at += 64) {
    const uint64_t found = NulsOrMarksAt(bytes, at) | uint64_t{NulsOrMarksAt(bytes, at + 32)} << 32;
    if (found != 0) return at + static_cast<size_t>(__builtin_ctzll(found));
  }
  for (; size - at >= 32; at += 32) {
    const unsigned found = NulsOrMarksAt(bytes, at);
    if (found != 0) return at + static_cast<size_t>(__builtin_ctz(found));
  }
  // The last 32 bytes, the ones before `at` among them known to be neither.
  if (at < size && size >= 32) {
    const unsigned found = NulsOrMarksAt(bytes, size - 32);
    return found != 0 ? size - 32 + static_cast<size_t>(__builtin_ctz(found)) : size;
  }
  for (; at < size; ++at) {
    if (bytes[at] == '\0' || bytes[at] == kEndOfFileMark) return at;
  }
  return size;
}

// Bit i: whether chunk byte i is a NUL or the end-of-file mark.
[[gnu::always_inline]] inline __attribute__((target("avx512bw"))) __mmask64 NulsOrMarksIn(
    __m512i chunk) {
  return _mm512_testn_epi8_mask(chunk, chunk) |
         _mm512_cmpeq_epi8_mask(chunk, _mm512_set1_epi8(kEndOfFileMark));
}

__attribute__((target("avx512bw"))) size_t NulOrMarkAvx512(const char* bytes, size_t size) {
  size_t at = 0;
  for (; size - at >= 128; at += 128) {
    const __mmask64 low = NulsOrMarksIn(_mm512_loadu_si512(bytes + at));
    const __mmask64 high = NulsOrMarksIn(_mm512_loadu_si512(bytes + at + 64));
    if ((low | high) != 0) {
      return low != 0 ? at + static_cast<size_t>(__builtin_ctzll(low))
                      : at + 64 + static_cast<size_t>(__builtin_ctzll(high));
    }
  }
  for (; at < size; at += 64) {
    // The bytes past `size` are masked off, not read.
    const __mmask64 in = size - at >= 64 ? ~__mmask64{0} : (__mmask64{1} << (size - at)) - 1;
    const __mmask64 found = NulsOrMarksIn(_mm512_maskz_loadu_epi8(in, bytes + at)) & in;
    if (found != 0) return at + static_cast<size_t>(__builtin_ctzll(found));
  }
  return size;
}
#endif

}  // namespace

size_t LineStartBefore(LineCounting counting, const char* bytes, size_t first, size_t end) {
#if defined(__x86_64__)
  // Either bulk form runs AVX2.
  if (counting != LineCounting::kLineByLine) return LineStartBeforeWide(bytes, first, end);
#endif
  (void)counting;
  return LineStartBeforePlain(bytes, first, end);
}

size_t NulOrMarkOf(LineCounting counting, const char* bytes, size_t size) {
  switch (counting) {
#if defined(__x86_64__)
    case LineCounting::kAvx512:
      return NulOrMarkAvx512(bytes, size);
    case LineCounting::kAvx2:
      return NulOrMarkAvx2(bytes, size);
#endif
    default:
      break;
  }
  for (size_t at = 0; at < size; ++at) {
    if (bytes[at] == '\0' || bytes[at] == kEndOfFileMark) return at;
  }
  return size;
}

}  // namespace modscout
