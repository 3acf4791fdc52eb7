#include "services/line_cursor.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace modscout {
namespace {

// A block of CR LF ended lines, its line starts, and a cursor over them. The
// cursor reads a copy of exactly the block's size, so that a read past its
// end shows under the address sanitizer.
struct Block {
  std::string bytes;
  std::vector<uint32_t> starts{0};
  std::unique_ptr<char[]> exact;

  void Add(const std::string& line) {
    bytes += line + "\r\n";
    starts.push_back(static_cast<uint32_t>(bytes.size()));
  }
  LineCursor Cursor(size_t limit) {
    exact = std::make_unique<char[]>(bytes.size());
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    return {exact.get(), starts.data(), starts.data() + starts.size() - 1, limit};
  }
};

// Every length around the width copied at once, each line followed by bytes
// that must not show in it (the next lines', an end-of-file mark and more),
// and, with the limit at the last line's end, the last lines so near it that
// a wide copy would read past it.
TEST(LineCursorTest, EveryLineComesWithItsOwnBytesOnly) {
  constexpr size_t kWidth = LineCursor::kCopyWidth;
  const std::vector<size_t> lengths = {0,          1,      2,          15,  16, 17, 63,     64,
                                       kWidth - 1, kWidth, kWidth + 1, 300, 5,  0,  kWidth, 3};
  Block block;
  for (size_t i = 0; i < lengths.size(); ++i) {
    std::string line(lengths[i], static_cast<char>('a' + i % 26));
    if (!line.empty()) line.back() = '#';
    block.Add(line);
  }
  block.bytes += "\x1A trailing bytes past the last line";
  for (const size_t limit : {block.bytes.size(), block.starts.back() + size_t{0}}) {
    LineCursor cursor = block.Cursor(limit);
    Text line;
    line.reserve(400);
    const char* storage = line.data();
    for (size_t i = 0; i < lengths.size(); ++i) {
      const size_t begin = block.starts[i];
      const size_t size = block.starts[i + 1] - 2 - begin;
      ASSERT_TRUE(cursor.Take(line)) << i;
      EXPECT_EQ(size, lengths[i]);
      EXPECT_EQ(line, block.bytes.substr(begin, size)) << "line " << i << ", limit " << limit;
      EXPECT_EQ(line.c_str()[line.size()], '\0');
    }
    EXPECT_EQ(line.data(), storage) << "no memory asked for";
    EXPECT_FALSE(cursor.Take(line));
  }
}

TEST(LineCursorTest, ALineLongerThanTheStorageIsLeftForTheChannel) {
  Block block;
  block.Add(std::string(40, 'x'));
  block.Add("short");
  LineCursor cursor = block.Cursor(block.bytes.size());
  Text line = "kept";  // 15 characters of its own storage
  EXPECT_FALSE(cursor.Take(line));
  EXPECT_EQ(line, "kept");
  EXPECT_TRUE(cursor.HasLine()) << "nothing taken";
  line.reserve(40);
  ASSERT_TRUE(cursor.Take(line));
  EXPECT_EQ(line, std::string(40, 'x'));
  ASSERT_TRUE(cursor.Take(line));
  EXPECT_EQ(line, "short");
}

}  // namespace
}  // namespace modscout
