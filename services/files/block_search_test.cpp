#include "services/files/block_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace modscout {
namespace {

std::vector<LineCounting> BulkCountingsHere() {
  std::vector<LineCounting> countings;
  for (const LineCounting counting : {LineCounting::kAvx2, LineCounting::kAvx512}) {
    if (Supports(counting)) countings.push_back(counting);
  }
  return countings;
}

// Random bytes where CRs, LFs, NULs and end-of-file marks stand now and
// then, some runs longer than a vector without any.
std::string RandomBytes(std::mt19937& random, size_t size, unsigned one_in) {
  static const char kOdd[] = {'\r', '\n', '\0', '\x1A'};
  std::string bytes(size, 'x');
  for (char& byte : bytes) {
    if (random() % one_in == 0) byte = kOdd[random() % std::size(kOdd)];
  }
  return bytes;
}

// The start of the line before every place, from every first place, in
// every form: the one byte by byte as the measure.
TEST(BlockSearchTest, TheLineStartBeforeAPlaceIsFoundInEveryForm) {
  std::mt19937 random(43);
  for (int trial = 0; trial < 40; ++trial) {
    const std::string bytes = RandomBytes(random, random() % 160, trial % 2 == 0 ? 8 : 60);
    for (size_t end = 0; end <= bytes.size(); ++end) {
      for (size_t first = 0; first <= end; ++first) {
        const size_t expected =
            LineStartBefore(LineCounting::kLineByLine, bytes.data(), first, end);
        ASSERT_GE(expected, first);
        ASSERT_TRUE(expected == first || bytes[expected - 1] == '\r' ||
                    bytes[expected - 1] == '\n');
        for (const LineCounting counting : BulkCountingsHere()) {
          ASSERT_EQ(LineStartBefore(counting, bytes.data(), first, end), expected)
              << "trial " << trial << " first " << first << " end " << end << " counting "
              << static_cast<int>(counting);
        }
      }
    }
  }
}

// The first NUL or end-of-file mark of blocks of every size up to 300, with
// either or none at every place.
TEST(BlockSearchTest, TheFirstNulOrMarkIsFoundInEveryForm) {
  for (size_t size = 0; size <= 300; ++size) {
    for (size_t at = 0; at <= size; ++at) {
      for (const char byte : {'\0', '\x1A'}) {
        // A block cut from a longer one: the bytes past its end hold a NUL.
        std::string bytes(size + 1, 'y');
        bytes[size] = '\0';
        if (at < size) bytes[at] = byte;
        if (at + 1 < size) bytes[at + 1] = byte == '\0' ? '\x1A' : '\0';
        const size_t expected = NulOrMarkOf(LineCounting::kLineByLine, bytes.data(), size);
        ASSERT_EQ(expected, at);
        for (const LineCounting counting : BulkCountingsHere()) {
          ASSERT_EQ(NulOrMarkOf(counting, bytes.data(), size), expected)
              << "size " << size << " at " << at << " counting " << static_cast<int>(counting);
        }
      }
    }
  }
}

}  // namespace
}  // namespace modscout
