#include "finder/report_body.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "services/text/numeric.h"
#include "tests/support/printable.h"

namespace modscout {
namespace {

using namespace std::string_literals;

struct Body {
  ReportBytes out;
  BodyStop stop;
};

// The body of `file`, its bytes given in blocks of `block` bytes (0: all at
// once), each block overwritten once it is used, as a reader's is.
Body BodyOf(const std::string& file, size_t block = 0,
            LineCounting counting = FastestLineCounting()) {
  Body body;
  ReportBody report(body.out, counting);
  std::string piece;
  const size_t size = block == 0 ? file.size() : block;
  for (size_t at = 0; at < file.size(); at += size) {
    std::fill(piece.begin(), piece.end(), '#');
    piece.assign(file, at, size);
    if (!report.Take(piece)) break;
  }
  report.End();
  body.stop = report.stop();
  return body;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The heading of a block at `line_number` with the three lines before it.
std::string Heading(int line_number, const std::vector<std::string>& before) {
  return Lines({" ", std::string(65, '='), "Line Number " + std::to_string(line_number) + " "}) +
         Lines(before);
}

TEST(ReportBodyTest, BlocksShowTheLinesAroundEachChangeHeader) {
  struct Case {
    const char* name;
    std::string file;
    std::string body;
  };
  const std::string header = "*\\ PROG0001 02 09/08/89 PZ";
  const std::vector<Case> cases = {
      {"no header", Lines({"one", "two"}), ""},
      {"a header on line 2, its lines before empty where the file has none",
       Lines({"L1", header, "L3", "L4", "L5", "L6", "L7", "L8"}),
       Heading(2, {"", "", "L1"}) + Lines({">>  " + header, ">>  L3", ">>  L4", "L5", "L6", "L7"})},
      {"a header on line 5 after four lines", Lines({"L1", "L2", "L3", "L4", "*\\ P 00"}),
       Heading(5, {"L2", "L3", "L4"}) + Lines({">>  *\\ P 00"})},
      {"a header inside another's block starts its own",
       Lines({"*\\ PROG0001 01", "L2", "*\\ PROG0003 01", "L4", "L5", "L6", "L7", "L8"}),
       Heading(1, {"", "", ""}) + Lines({">>  *\\ PROG0001 01", ">>  L2"}) +
           Heading(3, {"", "*\\ PROG0001 01", "L2"}) +
           Lines({">>  *\\ PROG0003 01", ">>  L4", "L5", "L6", "L7"})},
      {"a count of -1 marks nothing", Lines({"*\\ PROG0001 -1", "L2", "L3", "L4"}),
       Heading(1, {"", "", ""}) + Lines({"*\\ PROG0001 -1", "L2", "L3"})},
      {"a short header counts 0", Lines({"*\\", "L2", "L3", "L4", "L5"}),
       Heading(1, {"", "", ""}) + Lines({">>  *\\", "L2", "L3", "L4"})},
      {"a last line without a line end, NULs, and an LF alone ending a line",
       "L\0"
       "1\r\n*\\ PROG0001 02\r\na\nb\r\nend"s,
       Heading(2, {"", "", "L1"}) + Lines({">>  *\\ PROG0001 02", ">>  a", ">>  b", "end"})},
      {"nothing after the end-of-file mark", Lines({"L1", "*\\ P 01"}) + "\x1A" + Lines({"L3"}),
       Heading(2, {"", "", "L1"}) + Lines({">>  *\\ P 01"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t block : {size_t{0}, size_t{1}, size_t{3}, size_t{7}}) {
      SCOPED_TRACE(::testing::Message() << "block " << block);
      const Body body = BodyOf(c.file, block);
      EXPECT_EQ(body.out.text(), c.body);
      EXPECT_EQ(body.stop.cause, BodyStop::Cause::kNone);
    }
  }
}

// Each byte is written by its call, each line as a text and then its CR
// LF, a changed line joined to its mark first.
TEST(ReportBodyTest, EachWriteIsACall) {
  const Body body = BodyOf(Lines({"L1", "*\\ PROG0001 00", "L3"}));
  const std::vector<std::pair<uint16_t, size_t>> expected = {
      {0x57, 1},  {0x57, 3},   {0x58, 68},  {0x58, 70},  {0x59, 81},  {0x5A, 84},
      {0x5A, 86}, {0x5B, 86},  {0x5B, 88},  {0x5C, 88},  {0x5C, 90},  {0x5D, 92},
      {0x5D, 94}, {0x8E, 112}, {0x8E, 114}, {0x90, 116}, {0x90, 118},
  };
  ASSERT_EQ(body.out.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(body.out.calls[i].where.offset(), expected[i].first);
    EXPECT_EQ(body.out.calls[i].where.segment(), 3);
    EXPECT_EQ(body.out.calls[i].end, expected[i].second);
  }
  EXPECT_EQ(body.out.calls.back().end, body.out.text().size());
}

// Where the report would stop, the body says why, holding the bytes
// written before that call.
TEST(ReportBodyTest, ABodyStopsWhereItsReportWould) {
  struct Case {
    const char* name;
    std::string file;
    BodyStop::Cause cause;
    int64_t line;
    std::string text;
    std::string body;
  };
  const std::string marked_too_long(kMaxTextLength - 3, 'm');
  const std::vector<Case> cases = {
      {"a count whose type mark fails", Lines({"L1", "*\\ PROG0001  %", "L3"}),
       BodyStop::Cause::kCountRefused, 2, " %", ""},
      {"a count read after a block",
       Lines({"*\\ PROG0001 00", "*\\ PROG0002 1%", "*\\ PROG0003  %"}),
       BodyStop::Cause::kCountRefused, 3, " %",
       Heading(1, {"", "", ""}) + Lines({">>  *\\ PROG0001 00"}) +
           Heading(2, {"", "", "*\\ PROG0001 00"}) + Lines({">>  *\\ PROG0002 1%"})},
      {"a changed line too long for its mark", Lines({"*\\ PROG0001 01", marked_too_long, "L3"}),
       BodyStop::Cause::kMarkedLineTooLong, 2, marked_too_long,
       Heading(1, {"", "", ""}) + Lines({">>  *\\ PROG0001 01"})},
      {"a line too long", Lines({"*\\ PROG0001 01", "L2", std::string(kMaxTextLength, 'x')}),
       BodyStop::Cause::kLineTooLong, 3, "",
       Heading(1, {"", "", ""}) + Lines({">>  *\\ PROG0001 01", ">>  L2"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t block : {size_t{0}, size_t{5}, size_t{4096}}) {
      SCOPED_TRACE(::testing::Message() << "block " << block);
      const Body body = BodyOf(c.file, block);
      EXPECT_EQ(body.stop.cause, c.cause);
      EXPECT_EQ(body.stop.line, c.line);
      if (c.cause != BodyStop::Cause::kLineTooLong) {
        EXPECT_EQ(body.stop.line_number, static_cast<float>(c.line));
      }
      EXPECT_EQ(body.stop.text, c.text);
      EXPECT_EQ(body.out.text(), c.body);
    }
  }
}

// A file whose lines end in LF alone gives the very body of the same lines
// ended by CR LF, wherever its blocks end.
TEST(ReportBodyTest, LinuxLineEndsMakeTheBodyOfDosOnes) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) {
    lines.push_back(i % 9 == 0 ? "*\\ PROG0001 0" + std::to_string(i % 4) + " change"
                               : "line " + std::to_string(i));
  }
  lines.push_back(std::string(kMaxTextLength - 1, 'w'));
  lines.push_back("*\\ PROG0001 02");
  lines.push_back("last");
  std::string dos;
  std::string linux;
  for (const std::string& line : lines) {
    dos += line + "\r\n";
    linux += line + "\n";
  }
  const Body expected = BodyOf(dos);
  // The longest line, as a line before the last header.
  EXPECT_NE(
      expected.out.text().find(std::string(kMaxTextLength - 1, 'w') + "\r\n>>  *\\ PROG0001 02"),
      std::string::npos);
  for (size_t block : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(::testing::Message() << "block " << block);
    const Body body = BodyOf(linux, block);
    EXPECT_EQ(body.out.text(), expected.out.text());
    EXPECT_EQ(body.stop.cause, BodyStop::Cause::kNone);
  }
}

// However the file is cut into blocks, the body and its calls are the same:
// lines across blocks, and lines before a header from an earlier block,
// short ones and ones too long to be kept in the body's own bytes.
TEST(ReportBodyTest, BlocksOfAnySizeMakeTheSameBody) {
  const std::vector<std::string> pieces = {"plain line\r\n",
                                           "*\\ PROG0001 02 x\r\n",
                                           "*\\ PROG0001 00\r\n",
                                           "\r\n",
                                           "\n",
                                           "\0"s,
                                           "a\nb\r\n",
                                           std::string(100, 'w') + "\r\n",
                                           std::string(190, 'v') + "\r\n",
                                           "\r",
                                           "*\\ PROG0001 1\r\n"};
  std::mt19937 random(5);
  for (int trial = 0; trial < 100; ++trial) {
    std::string file;
    for (int i = static_cast<int>(random() % 300); i > 0; --i)
      file += pieces[random() % pieces.size()];
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    const Body whole = BodyOf(file);
    for (size_t block :
         {size_t{1}, size_t{2} + random() % 50, size_t{512}, size_t{700} + random() % 900}) {
      const Body cut = BodyOf(file, block);
      EXPECT_EQ(cut.out.text(), whole.out.text());
      ASSERT_EQ(cut.out.calls.size(), whole.out.calls.size());
      for (size_t i = 0; i < cut.out.calls.size(); ++i) {
        EXPECT_EQ(cut.out.calls[i].end, whole.out.calls[i].end);
        EXPECT_EQ(cut.out.calls[i].where.offset(), whole.out.calls[i].where.offset());
      }
    }
  }
}

void ExpectSameBody(const Body& body, const Body& expected) {
  EXPECT_EQ(body.out.text(), expected.out.text());
  ASSERT_EQ(body.out.calls.size(), expected.out.calls.size());
  for (size_t i = 0; i < body.out.calls.size(); ++i) {
    EXPECT_EQ(body.out.calls[i].end, expected.out.calls[i].end) << "call " << i;
    EXPECT_EQ(body.out.calls[i].where.offset(), expected.out.calls[i].where.offset());
  }
  EXPECT_EQ(body.stop.cause, expected.stop.cause);
  EXPECT_EQ(body.stop.line, expected.stop.line);
  EXPECT_EQ(body.stop.line_number, expected.stop.line_number);
  EXPECT_EQ(body.stop.text, expected.stop.text);
}

// Lines counted in bulk, with the lines before a header found backwards a
// chunk at a time, make the body that counting line by line makes: random
// files of short lines, headers, every kind of line end, NULs, an
// end-of-file mark and lines near the longest, in blocks of every size from
// 1 to 130 and of 64 KB.
TEST(ReportBodyTest, BulkCountingMakesTheBodyOfCountingLineByLine) {
  const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\r\0\n"s, "\n\r"};
  const std::vector<std::string> starts = {
      "*\\ PROG0001 02 x", "*\\ PROG0001 00", "*\\ P 1", "*\\", "*x", "\0*\\ 01"s};
  std::vector<LineCounting> countings;
  for (const LineCounting counting : {LineCounting::kAvx2, LineCounting::kAvx512}) {
    if (Supports(counting)) countings.push_back(counting);
  }
  std::vector<size_t> blocks = {0, kInputBlockSize};
  for (size_t size = 1; size <= 130; ++size) blocks.push_back(size);
  std::mt19937 random(41);
  for (int trial = 0; trial < 60; ++trial) {
    std::string file;
    for (int i = static_cast<int>(random() % 120); i > 0; --i) {
      if (random() % 8 == 0) file += starts[random() % starts.size()];
      size_t length = random() % 5 == 0 ? random() % 300 : random() % 70;
      if (trial % 10 == 9 && random() % 30 == 0) length = kMaxTextLength - 8 + random() % 10;
      for (size_t c = 0; c < length; ++c) {
        file += random() % 300 == 0 ? '\0' : static_cast<char>('a' + random() % 26);
      }
      file += ends[random() % ends.size()];
    }
    if (random() % 5 == 0) file.insert(random() % (file.size() + 1), 1, '\x1A');
    for (const size_t block : blocks) {
      const Body expected = BodyOf(file, block, LineCounting::kLineByLine);
      for (const LineCounting counting : countings) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " block " << block << " counting "
                                          << static_cast<int>(counting));
        ExpectSameBody(BodyOf(file, block, counting), expected);
        if (::testing::Test::HasFailure()) {
          ADD_FAILURE() << testing::Printable(file);
          return;
        }
      }
    }
  }
}

// A count of two digits marks the header and that many lines after it; a
// count of any other form is read as ValueOf reads it.
TEST(ReportBodyTest, ChangeCountsAreReadAsValueOfReadsThem) {
  std::string after;
  for (int i = 0; i < 110; ++i) after += "line " + std::to_string(i) + "\r\n";
  for (int count = 0; count <= 99; ++count) {
    const std::string field = {static_cast<char>('0' + count / 10),
                               static_cast<char>('0' + count % 10)};
    const Body body = BodyOf(Lines({"L1", "*\\ PROG0001 " + field + " x"}) + after);
    std::string expected = Heading(2, {"", "", "L1"}) + Lines({">>  *\\ PROG0001 " + field + " x"});
    for (int i = 0; i < count + 3; ++i) {
      expected += (i < count ? ">>  line " : "line ") + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(body.out.text(), expected) << "count " << field;
  }
  for (const std::string field :
       {" 1", "1 ", "+1", "-1", "1.", ".5", "&H", "1%", " %", "1!", "1#", "1E", "1D", "0x", "9\x1F",
        "\x7F"
        "1"}) {
    SCOPED_TRACE(testing::Printable(field));
    const Body body = BodyOf(Lines({"*\\ PROG0001 " + field, "L2"}) + after);
    const NumberRead read = ReadValueOf(field);
    if (read.error != 0) {
      EXPECT_EQ(body.stop.cause, BodyStop::Cause::kCountRefused);
      EXPECT_EQ(body.stop.text, field);
      continue;
    }
    // A block ends three lines past the changed ones, the line numbers and
    // the count taken as single precision numbers.
    const float end_line =
        static_cast<float>((Extended(1.0f) + static_cast<float>(read.value)) + 3);
    int written = 0;
    for (size_t at = 0; (at = body.out.text().find("line ", at)) != std::string::npos; ++at) {
      ++written;
    }
    EXPECT_EQ(body.stop.cause, BodyStop::Cause::kNone);
    EXPECT_EQ(written, std::max(0, static_cast<int>(end_line) - 2)) << read.value;
  }
}

}  // namespace
}  // namespace modscout
