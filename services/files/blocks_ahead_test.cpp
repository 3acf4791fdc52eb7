// The blocks read ahead against the same reads made in turn: the same
// blocks and failures in the same order, the same reads made, and a helper
// that stops when told, asleep or in the middle of a read.
#include "services/files/blocks_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/threads.h"
#include "tests/support/printable.h"

namespace modscout {
namespace {

// A file of the test's making: its reads give at most the next of `most`
// (in turn, again from the first) and the read numbered `fails_at` (from 0)
// fails with EIO, giving nothing; the reads after it go on from there.
struct FakeFile {
  std::string bytes;
  std::vector<size_t> most;
  size_t fails_at = SIZE_MAX;
  // What each read was asked: the offset and the size.
  std::vector<std::pair<size_t, size_t>> asked;
  size_t at = 0;

  int Read(char* buffer, size_t size, size_t& count) {
    const size_t number = asked.size();
    asked.emplace_back(at, size);
    count = 0;
    if (number == fails_at) return EIO;
    count = std::min({size, bytes.size() - at, most.empty() ? size : most[number % most.size()]});
    std::memcpy(buffer, bytes.data() + at, count);
    at += count;
    return 0;
  }
};

// What one block asked for gave: its bytes, or the failure of its read.
struct Outcome {
  std::string bytes;
  int error = 0;
  bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << (outcome.error != 0 ? "error " + std::to_string(outcome.error)
                              : testing::Printable(outcome.bytes));
}

// The blocks as the reads made in turn give them, up to `wanted`, the last
// one or the first failure.
std::vector<Outcome> InTurn(FakeFile& file, size_t block_size, bool regular, int64_t size_at_open,
                            size_t wanted) {
  std::vector<Outcome> outcomes;
  std::string block(block_size, '\0');
  int64_t total = 0;
  while (outcomes.size() < wanted) {
    size_t count = 0;
    const int error = file.Read(block.data(), block_size, count);
    outcomes.push_back({block.substr(0, count), error});
    total += static_cast<int64_t>(count);
    if (error != 0 || NoByteAfter(count, block_size, total, regular, size_at_open)) break;
  }
  return outcomes;
}

// The same, read ahead.
std::vector<Outcome> Ahead(FakeFile& file, size_t block_size, size_t slots, bool regular,
                           int64_t size_at_open, size_t wanted) {
  BlocksAhead ahead(block_size, slots);
  std::vector<Outcome> outcomes;
  if (!ahead.Start(
          [&](char* buffer, size_t size, size_t& count) { return file.Read(buffer, size, count); },
          regular, size_at_open)) {
    ADD_FAILURE() << "the helper did not start";
    return outcomes;
  }
  int64_t total = 0;
  while (outcomes.size() < wanted) {
    std::string_view block;
    const int error = ahead.Take(block);
    outcomes.push_back({std::string(block), error});
    total += static_cast<int64_t>(block.size());
    if (error != 0 || NoByteAfter(block.size(), block_size, total, regular, size_at_open)) break;
  }
  ahead.Stop();
  return outcomes;
}

// Random files, read sizes and failures, with a fixed seed: blocks of 1 to
// 9 bytes, rings of 1 to 4 slots, ordinary files of the size they had when
// opened, or grown or shrunk since, and others.
TEST(BlocksAheadTest, BlocksAndFailuresAreThoseOfTheReadsInTurn) {
  std::mt19937 random(20270103);
  for (size_t block_size = 1; block_size <= 9; ++block_size) {
    for (size_t slots = 1; slots <= 4; ++slots) {
      for (int round = 0; round < 12; ++round) {
        FakeFile file;
        file.bytes.resize(random() % 60);
        for (char& c : file.bytes) c = static_cast<char>('a' + random() % 26);
        if (random() % 2) {
          for (size_t i = random() % 4 + 1; i > 0; --i) file.most.push_back(random() % 10 + 1);
        }
        if (random() % 3 == 0) file.fails_at = random() % 12;
        const bool regular = random() % 4 != 0;
        const int64_t size_at_open = static_cast<int64_t>(file.bytes.size()) +
                                     (random() % 3 == 0 ? static_cast<int>(random() % 5) - 2 : 0);
        // All of the file, or only its first blocks.
        const size_t wanted = random() % 2 ? SIZE_MAX : random() % 8 + 1;
        SCOPED_TRACE(testing::Printable(file.bytes) + ", block " + std::to_string(block_size) +
                     ", slots " + std::to_string(slots) + ", fails at " +
                     std::to_string(file.fails_at) + ", wanted " + std::to_string(wanted));

        FakeFile in_turn = file;
        FakeFile ahead = file;
        const std::vector<Outcome> expected =
            InTurn(in_turn, block_size, regular, size_at_open, wanted);
        ASSERT_EQ(Ahead(ahead, block_size, slots, regular, size_at_open, wanted), expected);
        // The same reads, in the same order; when not every block was
        // wanted, a few more, at most a ring's worth.
        ASSERT_GE(ahead.asked.size(), in_turn.asked.size());
        EXPECT_EQ(std::vector(ahead.asked.begin(), ahead.asked.begin() + in_turn.asked.size()),
                  in_turn.asked);
        if (expected.size() < wanted) {
          EXPECT_EQ(ahead.asked.size(), in_turn.asked.size());
        } else {
          EXPECT_LE(ahead.asked.size(), in_turn.asked.size() + slots - 1);
        }
      }
    }
  }
}

// Stopped with the ring full, the helper asleep, or while a read is under
// way: it ends, and begins no read after.
TEST(BlocksAheadTest, StopEndsTheHelperAsleepOrReading) {
  for (const bool in_a_read : {false, true}) {
    SCOPED_TRACE(in_a_read ? "in a read" : "asleep");
    std::atomic<int> reads{0};
    std::atomic<bool> reading{false};
    BlocksAhead ahead(4, 3);
    ASSERT_TRUE(ahead.Start(
        [&](char* buffer, size_t size, size_t& count) {
          const int number = reads.fetch_add(1);
          if (in_a_read && number == 1) {
            reading = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          std::memset(buffer, 'x', size);
          count = size;
          return 0;
        },
        /*regular=*/true, int64_t{1} << 40));
    std::string_view block;
    ASSERT_EQ(ahead.Take(block), 0);
    EXPECT_EQ(block, "xxxx");
    if (in_a_read) {
      while (!reading) std::this_thread::yield();
    } else {
      // The ring is full once three blocks are read: the helper then sleeps.
      while (reads < 3) std::this_thread::yield();
    }
    ahead.Stop();
    EXPECT_FALSE(ahead.running());
    EXPECT_EQ(reads, in_a_read ? 2 : 3);
  }
}

}  // namespace
}  // namespace modscout
