// Output channels: the flushes of full buffers are held pending and
// written together, but every failure is the one the buffer-by-buffer flushes
// would have met: the same error, thrown at the same call, the same bytes
// left in the file, the channel closed the same way.
#include "services/files/output_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/errors/error_messages.h"
#include "services/errors/run_error.h"
#include "services/errors/where.h"
#include "services/files/channel_table.h"
#include "services/files/write_call.h"
#include "tests/support/channel_files.h"
#include "tests/support/file_size_limit.h"

namespace modscout {
namespace {

using namespace testing;

constexpr int kReport = 3;
constexpr int kLines = 15;
constexpr int kLineLength = 100;  // with its CR LF

// A report of 15 lines of 100 bytes, each written by a call of its own
// address (0003:0010 and on), its length asked at 0003:0096 and its close at
// 0003:0098: 1,500 bytes, flushed as buffers when bytes 513 (line 6, at
// 0003:0015) and 1,025 (line 11, at 0003:001A) are written and at the
// length.
std::string ReportLine(int i) { return std::string(kLineLength - 2, static_cast<char>('a' + i)); }

std::string WholeReport() {
  std::string bytes;
  for (int i = 0; i < kLines; ++i) bytes += ReportLine(i) + "\r\n";
  return bytes;
}

// The report's length came out wrong.
struct WrongLength {
  int32_t length;
};

class OutputChannelTest : public TextFileTest {
 protected:
  void WriteReport(const char* name) {
    files_.OpenOutput(name, kReport, Where::At(3, 0x000F));
    for (int i = 0; i < kLines; ++i) {
      files_.WriteLine(kReport, ReportLine(i), Where::At(3, static_cast<uint16_t>(0x0010 + i)));
    }
    const int32_t length = files_.FileLength(kReport, Where::At(3, 0x0096));
    files_.CloseChannel(kReport, Where::At(3, 0x0098));
    if (length != kLines * kLineLength) throw WrongLength{length};
  }

  // "number at SSSS:OOOO" for the error `call` threw as the error report
  // tells it, "none" when it completed. The report carries out the pending
  // flushes first: a failing one is told instead, as the write that made it
  // came before.
  template <class Call>
  std::string RaisedWhere(Call&& call) {
    try {
      try {
        call();
      } catch (const RunError&) {
        files_.FlushPending();
        throw;
      }
    } catch (const RunError& told) {
      return std::to_string(told.number()) + " at " + ErrorLocation(told.where());
    } catch (const WrongLength& wrong) {
      return "length " + std::to_string(wrong.length);
    }
    return "none";
  }
};

TEST_F(OutputChannelTest, AFullDiskFailsAtTheFlushThatBufferByBufferWritingFailedAt) {
  struct Case {
    rlim_t limit;
    const char* raised;  // error and address; "none" when the report fits
  };
  // A flush that fits nothing is refused; one that fits a part takes it.
  // Either way the note gives the system's reason for the limit.
  const std::vector<Case> cases = {
      {0, "61 at 0003:0015"},
      {1, "61 at 0003:0015"},
      {100, "61 at 0003:0015"},
      {511, "61 at 0003:0015"},
      {512, "61 at 0003:001A"},
      {700, "61 at 0003:001A"},
      {1023, "61 at 0003:001A"},
      {1024, "61 at 0003:0096"},
      {1400, "61 at 0003:0096"},
      {1499, "61 at 0003:0096"},
      {1500, "none"},
      {100000, "none"},
  };
  // No report before, a shorter one, a longer one: the same outcome.
  const std::vector<std::string> before = {"", "old", std::string(4000, 'o')};
  const std::string whole = WholeReport();
  for (const Case& c : cases) {
    for (const std::string& old : before) {
      RemoveHostEntry("FULL.TXT");
      if (!old.empty()) WriteHostFile("FULL.TXT", old);
      const std::string seen = InChildWithFileSizeLimit(c.limit, [&] {
        std::string note;
        std::string result = RaisedWhere([&] {
          try {
            WriteReport("FULL.TXT");
          } catch (const RunError& error) {
            note = error.note();
            throw;
          }
        });
        // The failing channel is closed: its number is free again.
        result += " / " + RaisedWhere([&] { files_.Write(kReport, "x", Where::At(3, 0)); });
        result += " / " + note;
        return result;
      });
      const std::string label = "limit " + std::to_string(c.limit) + ", old report of " +
                                std::to_string(old.size()) + " bytes";
      const std::string note =
          std::string_view(c.raised) == "none" ? "" : "FULL.TXT: File too large";
      EXPECT_EQ(seen, std::string(c.raised) + " / 52 at 0003:0000 / " + note) << label;
      const size_t kept = std::min<size_t>(c.limit, whole.size());
      EXPECT_EQ(ReadHostFile("FULL.TXT"), whole.substr(0, kept)) << label;
    }
  }
}

// A failing flush comes before whatever follows the write that made it:
// another error raised later, a command, a write on another output channel,
// a reader of the same file.
TEST_F(OutputChannelTest, AFailingFlushComesBeforeWhatFollowsIt) {
  struct Case {
    const char* what;
    std::function<void()> after;
  };
  const std::vector<Case> cases = {
      {"another error thrown later", [] { throw RunError(13, Where::At(3, 0x0087)); }},
      // A command, a note, anything else of the run seen: it carries out
      // the pending flushes first.
      {"what the run shows next", [&] { files_.FlushPending(); }},
      {"a write on another output channel",
       [&] {
         files_.OpenOutput("OTHER.TXT", 4, Where::At(3, 0x0030));
         files_.Write(4, std::string(600, 'o'), Where::At(3, 0x0031));
         files_.CloseChannel(4, Where::At(3, 0x0032));
       }},
      {"an input channel on the same file",
       [&] { files_.OpenInput("HELD.TXT", 2, Where::At(3, 0x0040)); }},
      {"the length", [&] { files_.FileLength(kReport, Where::At(3, 0x0096)); }},
      {"the close", [&] { files_.CloseChannel(kReport, Where::At(3, 0x0098)); }},
  };
  for (const Case& c : cases) {
    for (size_t written : {513, 600, 1100}) {
      RemoveHostEntry("HELD.TXT");
      RemoveHostEntry("OTHER.TXT");
      const std::string seen = InChildWithFileSizeLimit(0, [&] {
        std::string result = RaisedWhere([&] {
          files_.OpenOutput("HELD.TXT", kReport, Where::At(3, 0x001F));
          files_.Write(kReport, std::string(written, 'h'), Where::At(3, 0x0020));
          files_.Write(kReport, "later", Where::At(3, 0x0021));
          c.after();
        });
        result += " / " + RaisedWhere([&] { files_.Write(kReport, "x", Where::At(3, 0)); });
        return result;
      });
      EXPECT_EQ(seen, "61 at 0003:0020 / 52 at 0003:0000") << c.what << ", " << written;
      EXPECT_EQ(ReadHostFile("HELD.TXT"), "") << c.what;
      EXPECT_FALSE(std::filesystem::exists(OnDrive("OTHER.TXT"))) << c.what;
    }
  }
  // With no buffer full, the later error is the one told.
  RemoveHostEntry("HELD.TXT");
  const std::string seen = InChildWithFileSizeLimit(0, [&] {
    return RaisedWhere([&] {
      files_.OpenOutput("HELD.TXT", kReport, Where::At(3, 0x001F));
      files_.Write(kReport, std::string(512, 'h'), Where::At(3, 0x0020));
      throw RunError(13, Where::At(3, 0x0087));
    });
  });
  EXPECT_EQ(seen, "13 at 0003:0087");
}

// What another program or channel sees of a file being written: the buffers
// that buffer-by-buffer writing would have flushed by then.
TEST_F(OutputChannelTest, TheFileHoldsTheFlushedBuffersWhenSeen) {
  RemoveHostEntry("SEEN.TXT");
  WriteHostFile("SEEN.TXT", std::string(3000, 'o'));
  EXPECT_EQ(RaisedBy([&] {
              files_.OpenOutput("SEEN.TXT", kReport);
              files_.Write(kReport, std::string(1100, 's'));
              files_.FlushPending();  // as before a command
            }),
            0);
  EXPECT_EQ(ReadHostFile("SEEN.TXT"), std::string(1024, 's'))
      << "two buffers flushed, old bytes cut";
  EXPECT_EQ(RaisedBy([&] { files_.OpenInput("SEEN.TXT", 2); }), 0);
  EXPECT_EQ(files_.FileLength(2), 1024);
  // Read on a channel of its own, the file is written buffer by buffer.
  files_.Write(kReport, std::string(600, 't'));
  EXPECT_EQ(files_.FileLength(2), 1536);
  EXPECT_EQ(files_.FileLength(kReport), 1700);
  EXPECT_EQ(files_.FileLength(2), 1700);
  files_.CloseAll();
  EXPECT_EQ(ReadHostFile("SEEN.TXT"), std::string(1100, 's') + std::string(600, 't'));
}

// Several writes handed over in one call make the flushes the writes would
// have made one by one: a full disk fails at the same write, with the same
// bytes in the file, whatever the buffer held before.
TEST_F(OutputChannelTest, WritesInOneCallFailAsTheWritesOneByOne) {
  const std::vector<size_t> sizes = {0, 100, 412, 0, 1, 511, 513, 1024, 3, 600};
  std::string bytes;
  std::vector<WriteCall> calls;
  for (size_t i = 0; i < sizes.size(); ++i) {
    bytes += std::string(sizes[i], static_cast<char>('a' + i));
    calls.push_back({bytes.size(), Where::At(3, static_cast<uint16_t>(0x0040 + i))});
  }
  const auto write = [&](size_t buffered_before, bool in_one_call) {
    files_.OpenOutput("CALLS.TXT", kReport, Where::At(3, 0x0030));
    files_.Write(kReport, std::string(buffered_before, 'h'), Where::At(3, 0x0031));
    if (in_one_call) {
      files_.WriteCalls(kReport, bytes, calls.data(), calls.size());
    } else {
      size_t begin = 0;
      for (const WriteCall& call : calls) {
        files_.Write(kReport, bytes.substr(begin, call.end - begin), call.where);
        begin = call.end;
      }
    }
    files_.CloseChannel(kReport, Where::At(3, 0x0098));
  };
  for (size_t buffered_before : {0, 1, 300, 511, 512}) {
    for (rlim_t limit : {0, 511, 512, 513, 1024, 1500, 2048, 2600, 3000, 100000}) {
      std::string seen[2];
      for (bool in_one_call : {false, true}) {
        RemoveHostEntry("CALLS.TXT");
        seen[in_one_call] = InChildWithFileSizeLimit(
            limit, [&] { return RaisedWhere([&] { write(buffered_before, in_one_call); }); });
        seen[in_one_call] += " / " + ReadHostFile("CALLS.TXT");
      }
      EXPECT_EQ(seen[1], seen[0]) << "buffered " << buffered_before << ", limit " << limit;
    }
  }
  // One known outcome: buffer 2 (bytes 513 to 1024) flushes when byte 1025
  // comes, in the write of 513 bytes.
  RemoveHostEntry("CALLS.TXT");
  EXPECT_EQ(InChildWithFileSizeLimit(
                512, [&] { return RaisedWhere([&] { write(0, /*in_one_call=*/true); }); }),
            "61 at 0003:0046");
}

// The last writes of a report and its length in one call fail as the
// writes one by one and the length would: the same error at the same call,
// the same length, the same bytes in the file, the channel left the same
// (closed after a full disk, the next call refused alike). Calls of random
// sizes (a fixed seed), some empty, after a buffer filled to each point,
// over no old file and over longer old contents that must be cut away; a
// last set so long that its flushes are carried out on the way.
TEST_F(OutputChannelTest, WritesThenTheLengthInOneCallFailAsOneByOne) {
  struct CallSet {
    std::string bytes;
    std::vector<WriteCall> calls;
  };
  std::mt19937 random(20270103);
  std::vector<CallSet> sets;
  for (const size_t largest : {40, 700, 1500, 9000}) {
    CallSet set;
    const size_t count = 1 + random() % 30;
    for (size_t i = 0; i < count; ++i) {
      const size_t size = random() % 4 == 0 ? 0 : random() % (largest + 1);
      set.bytes += std::string(size, static_cast<char>('a' + set.calls.size() % 26));
      set.calls.push_back(
          {set.bytes.size(), Where::At(3, static_cast<uint16_t>(0x0040 + set.calls.size()))});
    }
    sets.push_back(std::move(set));
  }
  // One empty call alone, and calls of 0 bytes only.
  sets.push_back({"", {{0, Where::At(3, 0x0040)}}});
  sets.push_back({"", {{0, Where::At(3, 0x0040)}, {0, Where::At(3, 0x0041)}}});
  // Past the bytes held pending: 90 calls of 1,000 bytes.
  CallSet longest;
  for (int i = 0; i < 90; ++i) {
    longest.bytes += std::string(1000, static_cast<char>('A' + i % 26));
    longest.calls.push_back(
        {longest.bytes.size(), Where::At(3, static_cast<uint16_t>(0x0100 + i))});
  }
  sets.push_back(std::move(longest));

  enum class Way { kOneByOne, kInOneCall };
  const auto write = [&](const CallSet& set, size_t buffered_before, Way way) {
    files_.OpenOutput("LAST.TXT", kReport, Where::At(3, 0x0030));
    files_.Write(kReport, std::string(buffered_before, 'h'), Where::At(3, 0x0031));
    int32_t length = 0;
    if (way == Way::kInOneCall) {
      length = files_.WriteCallsThenLength(kReport, set.bytes, set.calls.data(), set.calls.size(),
                                           Where::At(3, 0x0096));
    } else {
      size_t begin = 0;
      for (const WriteCall& call : set.calls) {
        files_.Write(kReport, std::string_view(set.bytes).substr(begin, call.end - begin),
                     call.where);
        begin = call.end;
      }
      length = files_.FileLength(kReport, Where::At(3, 0x0096));
    }
    files_.CloseChannel(kReport, Where::At(3, 0x0098));
    return length;
  };
  for (size_t s = 0; s < sets.size(); ++s) {
    const CallSet& set = sets[s];
    for (const size_t old_size : {size_t{0}, size_t{200000}}) {
      for (const size_t buffered_before : {0, 1, 300, 511, 512, 513}) {
        const size_t whole = buffered_before + set.bytes.size();
        for (const rlim_t limit :
             {rlim_t{0}, rlim_t{511}, rlim_t{512}, rlim_t{1024}, rlim_t{whole / 2}, rlim_t{65536},
              rlim_t{whole - 1}, rlim_t{whole}, rlim_t{300000}}) {
          std::string seen[2];
          for (const Way way : {Way::kOneByOne, Way::kInOneCall}) {
            RemoveHostEntry("LAST.TXT");
            if (old_size > 0) WriteHostFile("LAST.TXT", std::string(old_size, 'o'));
            std::string& result = seen[way == Way::kInOneCall];
            result = InChildWithFileSizeLimit(limit, [&] {
              int32_t length = -1;
              std::string outcome = RaisedWhere([&] { length = write(set, buffered_before, way); });
              outcome += " / length " + std::to_string(length);
              outcome +=
                  " / then " + RaisedWhere([&] { files_.Write(kReport, "x", Where::At(3, 0)); });
              return outcome;
            });
            result += " / " + ReadHostFile("LAST.TXT");
          }
          EXPECT_EQ(seen[1], seen[0]) << "set " << s << ", old " << old_size << ", buffered "
                                      << buffered_before << ", limit " << limit;
        }
      }
    }
  }
}

// The channel of a closed report serves the next one: that one starts as a
// new channel would, whatever the last one was left with.
TEST_F(OutputChannelTest, TheNextReportStartsAsNew) {
  // A report read while written, its buffer partly full, then one that
  // replaces an old file: its flushes are pending again, the old bytes kept
  // until the first.
  RemoveHostEntry("FIRST.TXT");
  files_.OpenOutput("FIRST.TXT", kReport);
  files_.OpenInput("FIRST.TXT", 2);
  files_.Write(kReport, std::string(700, 'f'));
  files_.CloseAll();
  WriteHostFile("NEXT.TXT", std::string(3000, 'o'));
  files_.OpenOutput("NEXT.TXT", kReport);
  files_.Write(kReport, std::string(1100, 'n'));
  EXPECT_EQ(ReadHostFile("NEXT.TXT"), std::string(3000, 'o'));
  files_.FlushPending();  // as before a command
  EXPECT_EQ(ReadHostFile("NEXT.TXT"), std::string(1024, 'n'));
  EXPECT_EQ(files_.FileLength(kReport), 1100);
  files_.CloseChannel(kReport);
  EXPECT_EQ(ReadHostFile("NEXT.TXT"), std::string(1100, 'n'));

  // After a flush failed on a full disk with its buffer partly full, the
  // next report's buffers start at its first byte: its flushes fail at its
  // own calls.
  RemoveHostEntry("FULL.TXT");
  RemoveHostEntry("NEXT.TXT");
  const std::string seen = InChildWithFileSizeLimit(1024, [&] {
    std::string result = RaisedWhere([&] { WriteReport("FULL.TXT"); });
    result += " / " + RaisedWhere([&] {
                files_.OpenOutput("NEXT.TXT", kReport, Where::At(3, 0x0050));
                files_.Write(kReport, std::string(500, 'a'), Where::At(3, 0x0051));
                files_.Write(kReport, std::string(600, 'b'), Where::At(3, 0x0052));
                files_.CloseChannel(kReport, Where::At(3, 0x0053));
              });
    return result;
  });
  EXPECT_EQ(seen, "61 at 0003:0096 / 61 at 0003:0053");
  EXPECT_EQ(ReadHostFile("NEXT.TXT"), std::string(500, 'a') + std::string(524, 'b'));
}

// A long report is not buffered whole: its flushes are written as it grows.
TEST_F(OutputChannelTest, ALongFileIsFlushedAsItGrows) {
  RemoveHostEntry("LONG.TXT");
  files_.OpenOutput("LONG.TXT", kReport);
  const std::string line(98, 'l');
  for (int i = 0; i < 2000; ++i) files_.WriteLine(kReport, line);
  const size_t on_disk = ReadHostFile("LONG.TXT").size();
  EXPECT_GE(on_disk, 64u * 1024u);
  EXPECT_LE(on_disk, 200000u);
  EXPECT_EQ(on_disk % kBufferSize, 0u);
  EXPECT_EQ(files_.FileLength(kReport), 200000);
  files_.CloseChannel(kReport);
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += line + "\r\n";
  EXPECT_EQ(ReadHostFile("LONG.TXT"), expected);
}

}  // namespace
}  // namespace modscout
