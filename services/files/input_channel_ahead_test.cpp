// An input channel whose blocks are read ahead against one that reads each
// block when it is asked for: every call gives the same, a failed read is the
// failure of the very call that asks for its block, with the same number,
// call site and note, and the helper is stopped before the file is closed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "os/threads.h"
#include "services/errors/run_error.h"
#include "services/files/input_channel.h"
#include "tests/support/channel_files.h"

namespace modscout {
namespace {

using testing::ErrorOf;

// What one call gave: its bytes (a block or a line), that no line is left
// (AtEnd), or its error.
struct Call {
  std::string gave;
  bool at_end = false;
  int number = 0;
  uint16_t offset = 0;
  std::string note;
  bool operator==(const Call&) const = default;
};
void PrintTo(const Call& call, std::ostream* out) {
  *out << testing::Printable(call.gave) << (call.at_end ? " at end" : "") << " error "
       << call.number << " at " << call.offset << " " << call.note;
}

// The reads of a file as a test plans them: each gives at most the next of
// `most` (in turn), and the read numbered `fails_at` (from 0) fails with
// `error`, giving nothing.
struct ReadPlan {
  std::vector<size_t> most;
  size_t fails_at = SIZE_MAX;
  int error = EIO;
};
InputChannel::ReadFunction PlannedReads(const ReadPlan& plan) {
  return
      [plan, number = size_t{0}](os::File& file, char* buffer, size_t size, size_t& count) mutable {
        const size_t read = number++;
        count = 0;
        if (read == plan.fails_at) return plan.error;
        if (!plan.most.empty()) size = std::min(size, plan.most[read % plan.most.size()]);
        return file.Read(buffer, size, count);
      };
}

enum class By { kBlocks, kLines };

class ChannelReadAheadTest : public testing::TextFileTest {
 protected:
  // Every call on `name` opened on channel 1, read by blocks or by lines
  // (AtEnd before each ReadLine) up to its end; past a failure the calls go
  // on, up to three failures.
  std::vector<Call> ReadThrough(const std::string& name, By by, const ReadPlan& plan, bool ahead) {
    files_.OpenInput(name, 1);
    InputChannel& channel = *files_.InputOn(1);
    if (ahead) {
      channel.set_read_ahead_from(0);
    } else {
      channel.ReadOnlyInTurn();
    }
    channel.set_read(PlannedReads(plan));
    std::vector<Call> calls;
    int failures = 0;
    Text line;
    for (uint16_t i = 0; failures < 3; ++i) {
      Call call;
      const std::optional<RunError> error = ErrorOf([&] {
        if (by == By::kBlocks) {
          call.gave = files_.ReadBlock(1, Where::At(1, i));
        } else if (files_.AtEnd(1, Where::At(2, i))) {
          call.at_end = true;
        } else {
          files_.ReadLine(1, line, Where::At(3, i));
          call.gave = std::string(line);
        }
      });
      if (i == 0 && !error) {
        EXPECT_EQ(channel.reading_ahead(), ahead);
      }
      if (error) {
        call.number = error->number();
        call.offset = error->where().offset();
        call.note = error->note();
        ++failures;
      }
      const bool done = !error && (by == By::kBlocks ? call.gave.empty() : call.at_end);
      calls.push_back(std::move(call));
      if (done) break;
    }
    files_.CloseChannel(1);
    return calls;
  }
};

// Random bytes with a fixed seed: short and long lines of every kind of
// line end, NULs, now and then an end-of-file mark; reads that give less
// than asked and a read that fails.
TEST_F(ChannelReadAheadTest, EveryCallGivesWhatReadingInTurnGives) {
  if (os::UsableProcessors() < 2) GTEST_SKIP() << "one processor: nothing is read ahead";
  std::mt19937 random(29);
  const char alphabet[] = "abc\r\n\0*\\x";
  for (int round = 0; round < 48; ++round) {
    const By by = round % 2 ? By::kLines : By::kBlocks;
    // One line end in about `spread` bytes: from short lines to lines too
    // long for a text.
    const unsigned spread = round % 6 == 5 ? 40000 : 1 + random() % 200;
    std::string bytes(random() % (3 * kInputBlockSize + 1000), 'a');
    for (char& c : bytes) {
      c = random() % spread == 0 ? alphabet[3 + random() % 3] : alphabet[random() % 3];
      if (random() % 5000 == 0) c = alphabet[6 + random() % 3];
    }
    if (round % 8 == 3) bytes[random() % (bytes.size() + 1) / 2 + bytes.size() / 2] = '\x1A';
    ReadPlan plan;
    if (round % 3 != 0) {
      for (size_t i = random() % 3 + 1; i > 0; --i) {
        plan.most.push_back(random() % 2 ? kInputBlockSize : 1 + random() % kInputBlockSize);
      }
    }
    if (round % 4 != 0) plan.fails_at = random() % 8;
    plan.error = round % 5 == 0 ? ENOMEM : EIO;
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(bytes.size()) +
                 " bytes, fails at " + std::to_string(plan.fails_at));
    WriteHostFile("RANDOM.PRG", bytes);
    const std::vector<Call> in_turn = ReadThrough("RANDOM.PRG", by, plan, false);
    ASSERT_EQ(ReadThrough("RANDOM.PRG", by, plan, true), in_turn);
  }
}

// Which files are read ahead: an ordinary file from its size at the open on,
// never a work file or a file open for output, which the run may change
// while it is read.
TEST_F(ChannelReadAheadTest, OnlyLargeFilesTheRunDoesNotChangeAreReadAhead) {
  if (os::UsableProcessors() < 2) GTEST_SKIP() << "one processor: nothing is read ahead";
  constexpr int64_t kFrom = 3 * kInputBlockSize;
  for (const int64_t size : {kFrom - 1, kFrom, kFrom + 1}) {
    SCOPED_TRACE(size);
    WriteHostFile("SIZED.PRG", std::string(static_cast<size_t>(size), 'x'));
    files_.OpenInput("SIZED.PRG", 1);
    files_.InputOn(1)->set_read_ahead_from(kFrom);
    EXPECT_EQ(files_.ReadBlock(1), std::string(kInputBlockSize, 'x'));
    EXPECT_EQ(files_.InputOn(1)->reading_ahead(), size >= kFrom);
    files_.CloseChannel(1);
  }
  // Reopened, the channel goes by the size of its own again.
  WriteHostFile("SMALL.PRG", std::string(kInputBlockSize, 'x'));
  files_.OpenInput("SMALL.PRG", 1);
  EXPECT_EQ(files_.ReadBlock(1), std::string(kInputBlockSize, 'x'));
  EXPECT_FALSE(files_.InputOn(1)->reading_ahead());
  files_.CloseChannel(1);

  // A file open for output, read on another channel.
  files_.OpenOutput("WRITTEN.TXT", 2);
  files_.Write(2, "written");
  files_.OpenInput("WRITTEN.TXT", 1);
  files_.InputOn(1)->set_read_ahead_from(0);
  (void)files_.ReadBlock(1);
  EXPECT_FALSE(files_.InputOn(1)->reading_ahead());
  files_.CloseChannel(1);
  files_.CloseChannel(2);

  // A work file the run made.
  WorkFileRegistry::WorkFile work_file;
  ASSERT_EQ(dos::ResolveDosName("FILETEMP.001", work_file.path), dos::NameError::kNone);
  work_file.dos_path = work_file.path.Text();
  work_file.shown_name = "FILETEMP.001";
  registry_.Add(std::move(work_file));
  files_.OpenOutput("FILETEMP.001", 2);
  files_.Write(2, "listed");
  files_.CloseChannel(2);
  files_.OpenInput("FILETEMP.001", 1);
  files_.InputOn(1)->set_read_ahead_from(0);
  EXPECT_EQ(files_.ReadBlock(1), "listed");
  EXPECT_FALSE(files_.InputOn(1)->reading_ahead());
  files_.CloseChannel(1);
}

// A file closed partway, its helper asleep with the ring full: the channel
// then reads the next file from its own start, ahead again.
TEST_F(ChannelReadAheadTest, AChannelClosedPartwayReadsTheNextFileWhole) {
  if (os::UsableProcessors() < 2) GTEST_SKIP() << "one processor: nothing is read ahead";
  std::string first(40 * kInputBlockSize, 'f');
  WriteHostFile("FIRST.PRG", first);
  std::string second;
  for (int i = 0; second.size() < 3 * kInputBlockSize; ++i) second += std::to_string(i) + "\r\n";
  WriteHostFile("SECOND.PRG", second);

  files_.OpenInput("FIRST.PRG", 1);
  files_.InputOn(1)->set_read_ahead_from(0);
  EXPECT_EQ(files_.ReadBlock(1), first.substr(0, kInputBlockSize));
  EXPECT_TRUE(files_.InputOn(1)->reading_ahead());
  files_.CloseChannel(1);

  files_.OpenInput("SECOND.PRG", 1);
  files_.InputOn(1)->set_read_ahead_from(0);
  std::string read;
  for (std::string_view block; !(block = files_.ReadBlock(1)).empty();) read += block;
  EXPECT_EQ(read, second);
  EXPECT_TRUE(files_.InputOn(1)->reading_ahead());
  // Left open: the table closes it at the end, the helper stopped first.
  files_.OpenInput("FIRST.PRG", 3);
  files_.InputOn(3)->set_read_ahead_from(0);
  EXPECT_EQ(files_.ReadBlock(3), first.substr(0, kInputBlockSize));
}

}  // namespace
}  // namespace modscout
