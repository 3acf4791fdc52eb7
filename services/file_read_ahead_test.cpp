#include "services/file_read_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/scratch_directory.h"

namespace modscout::host {
namespace {

class ReadAheadTest : public testing::HostDirectoryTest {
 protected:
  std::string Bytes(const ReadAheadFile& read) const {
    return std::string(read.bytes.get(), read.size);
  }
  // Waits until the reading threads have read `count` files whole.
  static void AwaitFilesRead(const ReadAhead& read_ahead, size_t count) {
    for (int i = 0; i < 2000 && read_ahead.FilesRead() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(read_ahead.FilesRead(), count);
  }
};

TEST_F(ReadAheadTest, FilesComeWholeAndStillOpenWithTheirDigest) {
  ReadAhead read_ahead(2);
  for (int i = 0; i < 6; ++i) MakeFile("F" + std::to_string(i), std::string(i * 1000, 'a' + i));
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) paths.push_back(Host("F" + std::to_string(i)));
  read_ahead.Add(paths);
  for (int i = 0; i < 6; ++i) {
    std::optional<ReadAheadFile> read = read_ahead.Take(Host("F" + std::to_string(i)));
    ASSERT_TRUE(read.has_value()) << i;
    EXPECT_EQ(Bytes(*read), std::string(i * 1000, 'a' + i));
    EXPECT_GT(read->capacity, read->size);
    EXPECT_EQ(read->digest.end, read->size) << "no end-of-file mark in the bytes";
    // Open, at the end: the next read finds nothing more.
    char byte;
    size_t count = 1;
    EXPECT_EQ(read->file.Read(&byte, 1, count), 0);
    EXPECT_EQ(count, 0u);
    read_ahead.Recycle(std::move(read->bytes), read->capacity);
  }
  EXPECT_EQ(read_ahead.Waiting(), 0u);
}

// A buffer and digest given back serve the next file read: its digest must
// hold that file's lines only, however many the one before had.
TEST_F(ReadAheadTest, ARecycledDigestHoldsOnlyTheNextFilesLines) {
  ReadAhead read_ahead(1);
  std::string many;
  for (int i = 0; i < 500; ++i) many += "line\r\n";
  MakeFile("MANY", many);
  MakeFile("FEW", "a\r\nbc\r\n\x1A");
  read_ahead.Add({Host("MANY")});
  std::optional<ReadAheadFile> first = read_ahead.Take(Host("MANY"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->digest.end, many.size());
  read_ahead.Recycle(std::move(first->bytes), first->capacity, std::move(first->digest));

  read_ahead.Add({Host("FEW")});
  std::optional<ReadAheadFile> second = read_ahead.Take(Host("FEW"));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(Bytes(*second), "a\r\nbc\r\n\x1A");
  const BlockDigest& digest = second->digest;
  EXPECT_EQ(digest.end, 7u) << "ends at the end-of-file mark";
  EXPECT_EQ(digest.first_nul, 7u);
  size_t first_line = 0;
  size_t last_line = 0;
  ASSERT_TRUE(digest.plain_lines.RunFrom(0, first_line, last_line));
  EXPECT_EQ(last_line - first_line, 2u) << "two plain lines, none left from MANY";
  EXPECT_EQ(digest.plain_lines.PlainLineLength(1), 2u);
  EXPECT_FALSE(digest.plain_lines.RunFrom(12, first_line, last_line));
}

TEST_F(ReadAheadTest, AFileChangedOrForgottenAfterItsReadingIsNotTaken) {
  ReadAhead read_ahead(1);
  MakeFile("GROWN", "old");
  MakeFile("FORGOTTEN", "old");
  MakeFile("REPLACED", "old");
  read_ahead.Add({Host("GROWN"), Host("FORGOTTEN"), Host("REPLACED")});
  AwaitFilesRead(read_ahead, 3);
  MakeFile("GROWN", "longer");
  read_ahead.Forget(Host("FORGOTTEN"));
  MakeFile("NEW", "old");
  std::filesystem::rename(Host("NEW"), Host("REPLACED"));  // another file, same bytes
  EXPECT_FALSE(read_ahead.Take(Host("GROWN")).has_value());
  EXPECT_FALSE(read_ahead.Take(Host("FORGOTTEN")).has_value());
  EXPECT_FALSE(read_ahead.Take(Host("REPLACED")).has_value());
}

TEST_F(ReadAheadTest, FilesPassedOverAreDroppedAndOthersAreNotRead) {
  ReadAhead read_ahead(2);
  MakeFile("A", "a");
  MakeFile("B", "b");
  MakeFile("C", "c");
  MakeDirectory("DIR");
  MakeFile("BIG", std::string(ReadAhead::kLargestFile + 1, 'x'));
  read_ahead.Add({Host("A"), Host("B"), Host("C"), Host("DIR"), Host("BIG"), Host("MISSING")});
  std::optional<ReadAheadFile> c = read_ahead.Take(Host("C"));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(Bytes(*c), "c");
  EXPECT_FALSE(read_ahead.Take(Host("A")).has_value()) << "passed over when C was taken";
  EXPECT_FALSE(read_ahead.Take(Host("DIR")).has_value());
  EXPECT_FALSE(read_ahead.Take(Host("BIG")).has_value());
  EXPECT_FALSE(read_ahead.Take(Host("MISSING")).has_value());
  EXPECT_FALSE(read_ahead.Take(Host("NEVER-ADDED")).has_value());
}

// Worth it for large files; judged after the first files, and no more once
// they were small on the whole.
TEST_F(ReadAheadTest, ReadingAheadPaysForLargeFilesOnly) {
  for (const size_t size : {size_t{1000}, size_t{40000}}) {
    SCOPED_TRACE(size);
    ReadAhead read_ahead(2);
    std::vector<std::string> paths;
    for (int i = 0; i < 80; ++i) {
      const std::string name = "S" + std::to_string(size) + "_" + std::to_string(i);
      MakeFile(name, std::string(size, 'x'));
      paths.push_back(Host(name));
    }
    EXPECT_TRUE(read_ahead.Worthwhile()) << "nothing read yet";
    read_ahead.Add(paths);
    for (int i = 0; i < 80; ++i) ASSERT_TRUE(read_ahead.Take(paths[i]).has_value());
    EXPECT_EQ(read_ahead.Worthwhile(), size == 40000);
  }
}

// A FIFO is not even opened: its opening would let a writer waiting in its
// own open go on and lose what it writes when the reader closes again.
TEST_F(ReadAheadTest, OnlyOrdinaryFilesAreOpened) {
  ASSERT_EQ(::mkfifo(Host("FIFO").c_str(), 0666), 0);
  MakeFile("PLAIN", "plain");
  std::atomic<bool> writer_opened{false};
  std::thread writer([&] {
    const int descriptor = ::open(Host("FIFO").c_str(), O_WRONLY);  // waits for a reader
    writer_opened = true;
    if (descriptor >= 0) ::close(descriptor);
  });
  ReadAhead read_ahead(2);
  read_ahead.Add({Host("FIFO"), Host("PLAIN")});
  EXPECT_FALSE(read_ahead.Take(Host("FIFO")).has_value());
  std::optional<ReadAheadFile> plain = read_ahead.Take(Host("PLAIN"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(Bytes(*plain), "plain");
  // A writer let go would have opened by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(writer_opened.load());
  const int reader = ::open(Host("FIFO").c_str(), O_RDONLY | O_NONBLOCK);  // lets it go
  writer.join();
  ::close(reader);
}

TEST_F(ReadAheadTest, WithoutThreadsNothingIsRead) {
  ReadAhead read_ahead(0);
  MakeFile("A", "a");
  read_ahead.Add({Host("A")});
  EXPECT_EQ(read_ahead.Waiting(), 0u);
  EXPECT_FALSE(read_ahead.Take(Host("A")).has_value());
}

// More files than the bytes held may cover: the threads wait for room and
// every file still comes, in order.
TEST_F(ReadAheadTest, ManyFilesPassThroughTheBoundedRoom) {
  ReadAhead read_ahead(3);
  const int files = 3 * static_cast<int>(ReadAhead::kHeldBytes / (100 * 1024));
  for (int i = 0; i < files; ++i)
    MakeFile("F" + std::to_string(i), std::string(100 * 1024, 'a' + i % 26));
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) paths.push_back(Host("F" + std::to_string(i)));
  read_ahead.Add(paths);
  for (int i = 0; i < files; ++i) {
    std::optional<ReadAheadFile> read = read_ahead.Take(Host("F" + std::to_string(i)));
    ASSERT_TRUE(read.has_value()) << i;
    EXPECT_EQ(read->size, 100u * 1024);
    EXPECT_EQ(read->bytes[read->size - 1], static_cast<char>('a' + i % 26));
    read_ahead.Recycle(std::move(read->bytes), read->capacity);
  }
}

}  // namespace
}  // namespace modscout::host
