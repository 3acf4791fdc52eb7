#include "services/files/bulk_lines.h"

#include <cstring>

#include "services/files/text_lines.h"
#include "services/text/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace modscout {
namespace {

constexpr size_t kChunk = 64;
// Plain runs of lines are looked at this many bytes at a time.
constexpr size_t kGroup = 4 * kChunk;
constexpr size_t kNone = ~size_t{0};
constexpr size_t kLongest = static_cast<size_t>(kMaxTextLength) - 1;

// Where the last LF in bytes[from, to) stands, or kNone. Looked for once
// at the end of each plain run, over its last group or two.
size_t LastLineFeed(const char* bytes, size_t from, size_t to) {
  const void* found = memrchr(bytes + from, '\n', to - from);
  return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - bytes) : kNone;
}

// The count over the chunks taken so far. Each chunk comes as bit masks of
// its CRs, LFs and of the mark's first two characters (bit i: byte i).
class ChunkCounter {
 public:
  explicit ChunkCounter(size_t begin) : last_start_(begin) {}

  // Takes the chunk at `at`; false, taking nothing, when it is irregular.
  [[gnu::always_inline]] inline bool Take(size_t at, uint64_t carriage_returns, uint64_t line_feeds,
                                          uint64_t mark_firsts, uint64_t mark_seconds) {
    // A line starts after an LF, and after a CR that no LF follows.
    const uint64_t starts = (line_feeds << 1 | line_feed_before_) |
                            ((carriage_returns << 1 | carriage_return_before_) & ~line_feeds);
    // The mark's second character in the next chunk is not known: bit 63
    // may hold the mark.
    const uint64_t marks = starts & mark_firsts & (mark_seconds >> 1 | uint64_t{1} << 63);
    // A line ending in this chunk began at the last start or after it.
    if (marks != 0 || at + kChunk - last_start_ > kLongest) return false;
    line_feed_before_ = line_feeds >> 63;
    carriage_return_before_ = carriage_returns >> 63;
    starts_ += __builtin_popcountll(starts);
    if (starts != 0) last_start_ = at + static_cast<size_t>(63 - __builtin_clzll(starts));
    return true;
  }

  // Whether a plain run (see TakePlainRun) may begin at `at`: the first line
  // it ends, begun before it, cannot reach the longest line's length.
  bool MayRunFrom(size_t at) const { return at + kGroup - last_start_ <= kLongest; }

  // Takes bytes[from, to), whole groups each with an LF in it, no lone CR
  // and no mark's first character: every line start there follows an LF.
  // `line_feeds` is how many LFs they hold.
  void TakePlainRun(const char* bytes, size_t from, size_t to, int64_t line_feeds) {
    const uint64_t start_at_from =
        line_feed_before_ | (carriage_return_before_ & uint64_t{bytes[from] != '\n'});
    // An LF in the last byte starts a line in the next chunk, taken with it.
    const bool line_feed_last = bytes[to - 1] == '\n';
    starts_ += static_cast<int64_t>(start_at_from) + line_feeds - int64_t{line_feed_last};
    line_feed_before_ = uint64_t{line_feed_last};
    // A CR in the last byte has an LF right after it: no line starts there.
    carriage_return_before_ = 0;
    const size_t line_feed = LastLineFeed(bytes, from, to - 1);
    if (line_feed != kNone) {
      last_start_ = line_feed + 1;
    } else if (start_at_from != 0) {
      last_start_ = from;
    }
  }

  // What was counted, the chunk at `irregular` not taken.
  BulkLines Counted(size_t irregular) const {
    // The first chunk's first start is `begin` itself, not the end of a line.
    const int64_t lines = starts_ > 0 ? starts_ - 1 : 0;
    return {lines, last_start_, irregular};
  }

 private:
  // Bit 0 of the next chunk: whether its byte before is an LF, a CR.
  uint64_t line_feed_before_ = 1;  // `begin` is a line start
  uint64_t carriage_return_before_ = 0;
  int64_t starts_ = 0;
  // The last line start taken.
  size_t last_start_;
};

#if defined(__x86_64__)

// The mask of `byte` in a chunk's two halves.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) uint64_t MaskOf(__m256i low,
                                                                              __m256i high,
                                                                              __m256i byte) {
  const uint32_t low_mask =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, byte)));
  const uint32_t high_mask =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, byte)));
  return uint64_t{low_mask} | uint64_t{high_mask} << 32;
}

// PlainGroupAvx512 below, 32 bytes at a time.
template <bool kNulsAndMarks>
[[gnu::always_inline]] inline __attribute__((target("avx2,popcnt"))) int64_t PlainGroupAvx2(
    const char* bytes, size_t at, __m256i carriage_return, __m256i line_feed, __m256i mark_first) {
  int64_t line_feeds = 0;
  __m256i odd = _mm256_setzero_si256();
  for (size_t half = at; half < at + kGroup; half += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + half));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + half + 1));
    // A CR here, and no LF in the byte after it.
    odd = _mm256_or_si256(odd, _mm256_andnot_si256(_mm256_cmpeq_epi8(next, line_feed),
                                                   _mm256_cmpeq_epi8(here, carriage_return)));
    odd = _mm256_or_si256(odd, _mm256_cmpeq_epi8(here, mark_first));
    if constexpr (kNulsAndMarks) {
      odd = _mm256_or_si256(odd, _mm256_cmpeq_epi8(here, _mm256_setzero_si256()));
      odd = _mm256_or_si256(odd, _mm256_cmpeq_epi8(here, _mm256_set1_epi8(kEndOfFileMark)));
    }
    line_feeds += __builtin_popcount(
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, line_feed))));
  }
  return _mm256_testz_si256(odd, odd) ? line_feeds : 0;
}

// Takes the plain run of groups at `at`, before `end`; returns its end.
template <bool kNulsAndMarks>
[[gnu::always_inline]] inline __attribute__((target("avx2,popcnt"))) size_t PlainRunAvx2(
    const char* bytes, size_t at, size_t end, char first, ChunkCounter& counter) {
  const __m256i carriage_return = _mm256_set1_epi8('\r');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i mark_first = _mm256_set1_epi8(first);
  const size_t from = at;
  int64_t line_feeds = 0;
  for (; end - at > kGroup; at += kGroup) {
    const int64_t found =
        PlainGroupAvx2<kNulsAndMarks>(bytes, at, carriage_return, line_feed, mark_first);
    if (found == 0) break;
    line_feeds += found;
  }
  if (at != from) counter.TakePlainRun(bytes, from, at, line_feeds);
  return at;
}

__attribute__((target("avx2,popcnt"))) BulkLines CountAvx2(const char* bytes, size_t begin,
                                                           size_t end, char first, char second,
                                                           uint64_t any_second) {
  const __m256i carriage_return = _mm256_set1_epi8('\r');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i mark_first = _mm256_set1_epi8(first);
  const __m256i mark_second = _mm256_set1_epi8(second);
  ChunkCounter counter(begin);
  size_t at = begin;
  // As in CountAvx512 below.
  size_t one_by_one = 0;
  while (end - at >= kChunk) {
    if (one_by_one == 0 && end - at > kGroup && counter.MayRunFrom(at)) {
      at = PlainRunAvx2<false>(bytes, at, end, first, counter);
      one_by_one = kGroup / kChunk;
      continue;
    }
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32));
    if (!counter.Take(at, MaskOf(low, high, carriage_return), MaskOf(low, high, line_feed),
                      MaskOf(low, high, mark_first), MaskOf(low, high, mark_second) | any_second)) {
      break;
    }
    at += kChunk;
    if (one_by_one != 0) --one_by_one;
  }
  return counter.Counted(at);
}

// How many LFs the group at `at` holds when it is plain: each CR in it
// followed by an LF, no mark's first character (with kNulsAndMarks, no NUL
// and no end-of-file mark either), an LF in it; otherwise 0. The byte after
// the group is read.
template <bool kNulsAndMarks>
[[gnu::always_inline]] inline __attribute__((target("avx512bw,popcnt"))) int64_t PlainGroupAvx512(
    const char* bytes, size_t at, __m512i carriage_return, __m512i line_feed, __m512i mark_first) {
  int64_t line_feeds = 0;
  __mmask64 odd = 0;
  // Byte by byte the least of each byte XOR the mark's first character: 0
  // where it stands. Kept in a vector and tested once, which costs less
  // than a compare to a mask for each chunk.
  __m512i least = _mm512_set1_epi8(-1);
  for (size_t chunk = at; chunk < at + kGroup; chunk += kChunk) {
    const __m512i here = _mm512_loadu_si512(bytes + chunk);
    const __m512i next = _mm512_loadu_si512(bytes + chunk + 1);
    const __mmask64 carriage_returns = _mm512_cmpeq_epi8_mask(here, carriage_return);
    odd |= _mm512_mask_cmpneq_epi8_mask(carriage_returns, next, line_feed);
    least = _mm512_min_epu8(least, _mm512_xor_si512(here, mark_first));
    if constexpr (kNulsAndMarks) {
      least = _mm512_min_epu8(_mm512_min_epu8(least, here),
                              _mm512_xor_si512(here, _mm512_set1_epi8(kEndOfFileMark)));
    }
    line_feeds += __builtin_popcountll(_mm512_cmpeq_epi8_mask(here, line_feed));
  }
  odd |= _mm512_testn_epi8_mask(least, least);
  return odd == 0 ? line_feeds : 0;
}

// Takes the plain run of groups at `at`, before `end`; returns its end.
template <bool kNulsAndMarks>
[[gnu::always_inline]] inline __attribute__((target("avx512bw,popcnt"))) size_t PlainRunAvx512(
    const char* bytes, size_t at, size_t end, char first, ChunkCounter& counter) {
  const __m512i carriage_return = _mm512_set1_epi8('\r');
  const __m512i line_feed = _mm512_set1_epi8('\n');
  const __m512i mark_first = _mm512_set1_epi8(first);
  const size_t from = at;
  int64_t line_feeds = 0;
  for (; end - at > kGroup; at += kGroup) {
    const int64_t found =
        PlainGroupAvx512<kNulsAndMarks>(bytes, at, carriage_return, line_feed, mark_first);
    if (found == 0) break;
    line_feeds += found;
  }
  if (at != from) counter.TakePlainRun(bytes, from, at, line_feeds);
  return at;
}

__attribute__((target("avx512bw,popcnt"))) BulkLines CountAvx512(const char* bytes, size_t begin,
                                                                 size_t end, char first,
                                                                 char second, uint64_t any_second) {
  const __m512i carriage_return = _mm512_set1_epi8('\r');
  const __m512i line_feed = _mm512_set1_epi8('\n');
  const __m512i mark_first = _mm512_set1_epi8(first);
  const __m512i mark_second = _mm512_set1_epi8(second);
  ChunkCounter counter(begin);
  size_t at = begin;
  // After a group that is not plain, its chunks are taken one by one before
  // a plain run is looked for again: its bytes are not looked at as a group
  // four times.
  size_t one_by_one = 0;
  while (end - at >= kChunk) {
    if (one_by_one == 0 && end - at > kGroup && counter.MayRunFrom(at)) {
      at = PlainRunAvx512<false>(bytes, at, end, first, counter);
      one_by_one = kGroup / kChunk;
      continue;
    }
    const __m512i chunk = _mm512_loadu_si512(bytes + at);
    if (!counter.Take(at, _mm512_cmpeq_epi8_mask(chunk, carriage_return),
                      _mm512_cmpeq_epi8_mask(chunk, line_feed),
                      _mm512_cmpeq_epi8_mask(chunk, mark_first),
                      _mm512_cmpeq_epi8_mask(chunk, mark_second) | any_second)) {
      break;
    }
    at += kChunk;
    if (one_by_one != 0) --one_by_one;
  }
  return counter.Counted(at);
}

__attribute__((target("avx512bw,popcnt"))) BulkLines PlainRunUnsearchedAvx512(const char* bytes,
                                                                              size_t begin,
                                                                              size_t size,
                                                                              char first) {
  ChunkCounter counter(begin);
  return counter.Counted(PlainRunAvx512<true>(bytes, begin, size, first, counter));
}

__attribute__((target("avx2,popcnt"))) BulkLines PlainRunUnsearchedAvx2(const char* bytes,
                                                                        size_t begin, size_t size,
                                                                        char first) {
  ChunkCounter counter(begin);
  return counter.Counted(PlainRunAvx2<true>(bytes, begin, size, first, counter));
}

#endif

}  // namespace

bool Supports(LineCounting counting) {
  switch (counting) {
    case LineCounting::kLineByLine:
      return true;
#if defined(__x86_64__)
    case LineCounting::kAvx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case LineCounting::kAvx512:
      __builtin_cpu_init();
      // The searches beside the count (block_search.h) take AVX2 with it.
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx2") &&
             __builtin_cpu_supports("popcnt");
#else
    default:
      return false;
#endif
  }
  return false;
}

LineCounting FastestLineCounting() {
  static const LineCounting fastest = [] {
    for (const LineCounting counting : {LineCounting::kAvx512, LineCounting::kAvx2}) {
      if (Supports(counting)) return counting;
    }
    return LineCounting::kLineByLine;
  }();
  return fastest;
}

BulkLines CountLinesInBulk(LineCounting counting, const char* bytes, size_t begin, size_t end,
                           std::string_view mark) {
#if defined(__x86_64__)
  // After a mark of one character, any second one matches.
  const char second = mark.size() > 1 ? mark[1] : '\0';
  const uint64_t any_second = mark.size() > 1 ? 0 : ~uint64_t{0};
  switch (counting) {
    case LineCounting::kAvx512:
      return CountAvx512(bytes, begin, end, mark[0], second, any_second);
    case LineCounting::kAvx2:
      return CountAvx2(bytes, begin, end, mark[0], second, any_second);
    case LineCounting::kLineByLine:
      break;
  }
#else
  (void)counting;
  (void)bytes;
  (void)mark;
#endif
  // Nothing counted: the line-by-line loop takes every line.
  return {0, begin, end};
}

BulkLines CountPlainRunUnsearched(LineCounting counting, const char* bytes, size_t begin,
                                  size_t size, std::string_view mark) {
  switch (counting) {
#if defined(__x86_64__)
    case LineCounting::kAvx512:
      return PlainRunUnsearchedAvx512(bytes, begin, size, mark[0]);
    case LineCounting::kAvx2:
      return PlainRunUnsearchedAvx2(bytes, begin, size, mark[0]);
#endif
    default:
      break;
  }
  (void)bytes;
  (void)size;
  (void)mark;
  return {0, begin, begin};
}

}  // namespace modscout
