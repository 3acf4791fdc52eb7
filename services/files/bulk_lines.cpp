#include "services/files/bulk_lines.h"

#include "services/text/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace modscout {
namespace {

constexpr size_t kChunk = 64;
constexpr size_t kLongest = static_cast<size_t>(kMaxTextLength) - 1;

// The count over the chunks taken so far. Each chunk comes as bit masks of
// its CRs, LFs and of the mark's first two characters (bit i: byte i).
class ChunkCounter {
 public:
  explicit ChunkCounter(size_t begin) : last_start_chunk_(begin) {}

  // Takes the chunk at `at`; false, taking nothing, when it is irregular.
  [[gnu::always_inline]] inline bool Take(size_t at, uint64_t carriage_returns, uint64_t line_feeds,
                                          uint64_t mark_firsts, uint64_t mark_seconds) {
    // A line starts after an LF, and after a CR that no LF follows.
    const uint64_t starts = (line_feeds << 1 | line_feed_before_) |
                            ((carriage_returns << 1 | carriage_return_before_) & ~line_feeds);
    // The mark's second character in the next chunk is not known: bit 63
    // may hold the mark.
    const uint64_t marks = starts & mark_firsts & (mark_seconds >> 1 | uint64_t{1} << 63);
    // The line still open began in the last chunk where a line started: a
    // line ending in this one is shorter than the distance from there.
    if (marks != 0 || at + kChunk - last_start_chunk_ > kLongest) return false;
    line_feed_before_ = line_feeds >> 63;
    carriage_return_before_ = carriage_returns >> 63;
    starts_ += __builtin_popcountll(starts);
    if (starts != 0) {
      last_start_chunk_ = at;
      last_starts_ = starts;
    }
    return true;
  }

  // What was counted, the chunk at `irregular` not taken.
  BulkLines Counted(size_t irregular) const {
    // The first chunk's first start is `begin` itself, not the end of a line.
    const int64_t lines = starts_ > 0 ? starts_ - 1 : 0;
    const size_t resume =
        last_start_chunk_ + static_cast<size_t>(63 - __builtin_clzll(last_starts_));
    return {lines, resume, irregular};
  }

 private:
  // Bit 0 of the next chunk: whether its byte before is an LF, a CR.
  uint64_t line_feed_before_ = 1;  // `begin` is a line start
  uint64_t carriage_return_before_ = 0;
  int64_t starts_ = 0;
  size_t last_start_chunk_;
  uint64_t last_starts_ = 1;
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

__attribute__((target("avx2,popcnt"))) BulkLines CountAvx2(const char* bytes, size_t begin,
                                                           size_t end, char first, char second,
                                                           uint64_t any_second) {
  const __m256i carriage_return = _mm256_set1_epi8('\r');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i mark_first = _mm256_set1_epi8(first);
  const __m256i mark_second = _mm256_set1_epi8(second);
  ChunkCounter counter(begin);
  size_t at = begin;
  for (; end - at >= kChunk; at += kChunk) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32));
    if (!counter.Take(at, MaskOf(low, high, carriage_return), MaskOf(low, high, line_feed),
                      MaskOf(low, high, mark_first), MaskOf(low, high, mark_second) | any_second)) {
      break;
    }
  }
  return counter.Counted(at);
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
  for (; end - at >= kChunk; at += kChunk) {
    const __m512i chunk = _mm512_loadu_si512(bytes + at);
    if (!counter.Take(at, _mm512_cmpeq_epi8_mask(chunk, carriage_return),
                      _mm512_cmpeq_epi8_mask(chunk, line_feed),
                      _mm512_cmpeq_epi8_mask(chunk, mark_first),
                      _mm512_cmpeq_epi8_mask(chunk, mark_second) | any_second)) {
      break;
    }
  }
  return counter.Counted(at);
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

}  // namespace modscout
