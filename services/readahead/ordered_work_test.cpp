#include "services/readahead/ordered_work.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/scratch_directory.h"

namespace modscout {
namespace {

namespace fs = std::filesystem;

// Only turns a hang into a failure: nothing here should take a second.
constexpr auto kDeadline = std::chrono::seconds(60);

[[noreturn]] void EndHung(const char* what) {
  std::fprintf(stderr, "hung: %s\n", what);
  std::abort();
}

// A copy of the bytes worked on.
class Copy : public WorkProduct {
 public:
  explicit Copy(std::string_view bytes) : bytes(bytes) {}
  size_t ByteSize() const override { return bytes.size(); }
  std::string bytes;
};

std::string BytesOf(const std::unique_ptr<WorkProduct>& product) {
  return static_cast<const Copy&>(*product).bytes;
}

// A file's text: its tag, a colon and filler up to `size` bytes.
std::string Text(const std::string& tag, size_t size) {
  std::string text = tag + ":";
  for (size_t i = 0; text.size() < size; ++i) text += static_cast<char>('a' + (i + size) % 26);
  return text;
}

// The work of the tests, and what it saw, under a mutex of its own. A
// file's tag is its text up to the first colon. "null" gives nullptr,
// "throw" throws std::bad_alloc, "hold" waits for Release() and gives a Copy,
// as any other file does.
class WorkLog {
 public:
  FileWork Function() {
    return [this](std::string_view bytes) -> std::unique_ptr<WorkProduct> {
      const std::string tag(bytes.substr(0, bytes.find(':')));
      const bool makes = tag != "null" && tag != "throw";
      std::unique_lock lock(mutex_);
      tags_.push_back(tag);
      if (makes) held_ += static_cast<int64_t>(bytes.size());
      most_held_ = std::max(most_held_, held_);
      changed_.notify_all();
      if (tag == "hold" && !changed_.wait_for(lock, kDeadline, [&] { return released_; })) {
        EndHung("a held work never released");
      }
      ++ended_;
      if (tag == "throw") throw std::bad_alloc();
      if (!makes) return nullptr;
      return std::make_unique<Copy>(bytes);
    };
  }

  // Waits until the work has begun on the file tagged `tag`.
  void AwaitBegun(const std::string& tag) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kDeadline, [&] { return Count(tag) > 0; })) {
      EndHung(("the work never began on " + tag).c_str());
    }
  }
  // Waits until the bytes held reach `bytes`.
  void AwaitHeld(int64_t bytes) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kDeadline, [&] { return held_ >= bytes; })) {
      EndHung("the bytes held never reached the room");
    }
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // The program is about to take a product of `bytes` bytes: it no longer
  // counts as held from now on, so that the count never runs ahead of the
  // workers' own.
  void Taking(size_t bytes) {
    std::lock_guard lock(mutex_);
    held_ -= static_cast<int64_t>(bytes);
  }

  size_t Count(const std::string& tag) const { return std::count(tags_.begin(), tags_.end(), tag); }
  size_t Begun(const std::string& tag) const {
    std::lock_guard lock(mutex_);
    return Count(tag);
  }
  std::vector<std::string> Tags() const {
    std::lock_guard lock(mutex_);
    return tags_;
  }
  size_t Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  // The most bytes held at any time: of the files the work has begun on
  // that make a product, less those the program has begun to take.
  int64_t MostHeld() const {
    std::lock_guard lock(mutex_);
    return most_held_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> tags_;  // in the order the work began on them
  size_t ended_ = 0;
  bool released_ = false;
  int64_t held_ = 0;
  int64_t most_held_ = 0;
};

size_t OpenDescriptorCount() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

class OrderedWorkTest : public testing::HostDirectoryTest {
 protected:
  // A file of `size` bytes tagged `tag`, by its host path, last modified
  // `age` ago: by default long enough that it may be read.
  std::string File(const std::string& tag, size_t size,
                   std::chrono::nanoseconds age = std::chrono::hours(1)) {
    MakeFile(tag, Text(tag, size));
    fs::last_write_time(Host(tag),
                        fs::file_time_type::clock::now() -
                            std::chrono::duration_cast<fs::file_time_type::duration>(age));
    return Host(tag);
  }

  WorkLog log_;
};

// Every product comes in its file's turn, made of that file's bytes, with
// the identity the path has. Each file is taken once the work has begun on
// it, so that none is left to the program.
TEST_F(OrderedWorkTest, ProductsComeInOrderOfTheirFiles) {
  constexpr size_t kLargest = 3000;
  struct Case {
    const char* name;
    size_t threads;
    size_t bytes_ahead;
  };
  const Case cases[] = {
      {"one thread, room for every file", 1, 1u << 20},
      {"four threads, room for two files", 4, 2 * kLargest},
      {"three threads, no room: one file at a time", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr size_t kFiles = 120;
    std::vector<std::string> paths;
    for (size_t i = 0; i < kFiles; ++i) {
      // Sizes up and down, up to exactly the largest read.
      const size_t size = i % 10 == 9 ? kLargest : 16 + (i * 7919) % (kLargest - 16);
      paths.push_back(File(std::string(c.name).substr(0, 3) + std::to_string(i), size));
    }
    const size_t descriptors = OpenDescriptorCount();
    WorkLog log;
    OrderedWork work(
        c.threads, log.Function(),
        {.files_ahead = kFiles, .bytes_ahead = c.bytes_ahead, .largest_file = kLargest});
    for (const std::string& path : paths) work.Add(path);
    EXPECT_EQ(work.Waiting(), kFiles);
    EXPECT_EQ(work.Room(), 0u);
    for (size_t i = 0; i < kFiles; ++i) {
      const std::string tag = fs::path(paths[i]).filename().string();
      SCOPED_TRACE(tag);
      log.AwaitBegun(tag);
      log.Taking(scratch_.Contents(tag).size());
      os::FileIdentity identity;
      const std::unique_ptr<WorkProduct> product = work.Take(identity);
      ASSERT_NE(product, nullptr);
      EXPECT_EQ(BytesOf(product), scratch_.Contents(tag));
      os::FileIdentity now;
      ASSERT_TRUE(os::IdentifyPath(paths[i], now));
      EXPECT_EQ(identity, now);
      EXPECT_EQ(work.Waiting(), kFiles - i - 1);
    }
    EXPECT_EQ(work.Room(), kFiles);
    EXPECT_LE(log.MostHeld(), static_cast<int64_t>(c.bytes_ahead + kLargest));
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a file worked on stays open";
    if (c.threads == 1) {
      std::vector<std::string> begun;
      for (const std::string& path : paths) begun.push_back(fs::path(path).filename().string());
      EXPECT_EQ(log.Tags(), begun) << "one worker begins the files in the order added";
    }
  }
}

// A batch added at once is worked on in its order, as files added one by
// one are. A product comes with its file still open at its start, under its
// path and with its identity; with no product no file comes open, and the
// files of products never taken are closed with the work.
TEST_F(OrderedWorkTest, ProductsComeWithTheirFilesOpen) {
  std::vector<std::string> paths = {File("a", 100), Host("missing"), File("null", 10),
                                    File("b", 3000), File("left", 50)};
  const std::vector<std::string> added = paths;
  const bool makes[] = {true, false, false, true};
  const size_t descriptors = OpenDescriptorCount();
  {
    OrderedWork work(2, log_.Function(), {});
    work.Add(paths);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(work.Waiting(), added.size());
    for (size_t i = 0; i < std::size(makes); ++i) {
      SCOPED_TRACE(added[i]);
      const std::string tag = fs::path(added[i]).filename().string();
      if (tag != "missing") log_.AwaitBegun(tag);
      FileReadAhead read;
      ASSERT_EQ(read.file.OpenForReading(added[0]), 0);  // closed when nothing is made
      const std::unique_ptr<WorkProduct> product = work.Take(read);
      ASSERT_EQ(product != nullptr, makes[i]);
      if (!product) {
        EXPECT_FALSE(read.file.is_open());
        EXPECT_EQ(read.identity, os::FileIdentity{});
        continue;
      }
      ASSERT_TRUE(read.file.is_open());
      EXPECT_EQ(read.host_path, added[i]);
      os::FileIdentity now;
      ASSERT_TRUE(os::IdentifyPath(added[i], now));
      EXPECT_EQ(read.identity, now);
      std::string bytes(4096, '\0');
      size_t count = 0;
      ASSERT_EQ(read.file.Read(bytes.data(), bytes.size(), count), 0);
      bytes.resize(count);
      EXPECT_EQ(bytes, scratch_.Contents(tag)) << "read from its start";
    }
    log_.AwaitBegun("left");
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a file worked on stays open";
}

// One worker: a file is done when the work has begun on the next one, so
// every nullptr here comes from the file itself, not from its turn coming
// before a worker reached it.
TEST_F(OrderedWorkTest, FilesNotWorkedOnGiveNothing) {
  constexpr size_t kLargest = 64;
  MakeDirectory("directory");
  ASSERT_EQ(::mkfifo(Host("fifo").c_str(), 0666), 0);
  struct Case {
    const char* name;
    std::string path;
    bool worked;  // whether the work ran on it (and gave nothing)
  };
  const Case cases[] = {
      {"empty path", "", false},
      {"missing", Host("missing"), false},
      {"directory", Host("directory"), false},
      {"FIFO", Host("fifo"), false},
      {"larger than the largest read", File("big", kLargest + 1), false},
      {"the work gives nullptr", File("null", 10), true},
      {"the work throws std::bad_alloc", File("throw", 10), true},
  };
  OrderedWork work(1, log_.Function(), {.largest_file = kLargest});
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string marker = "marker" + std::to_string(i);
    work.Add(c.path);
    work.Add(File(marker, 20));
    log_.AwaitBegun(marker);
    os::FileIdentity identity{.inode = 1};
    EXPECT_EQ(work.Take(identity), nullptr);
    EXPECT_EQ(identity, os::FileIdentity{}) << "no identity comes without a product";
    const std::string tag = c.path.empty() ? "" : fs::path(c.path).filename().string();
    EXPECT_EQ(log_.Begun(tag), c.worked ? 1u : 0u);
    const std::unique_ptr<WorkProduct> product = work.Take(identity);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(BytesOf(product), Text(marker, 20));
  }
}

// A file is read only when it was last modified more than the file
// system's time step before its read: a write begun earlier, still copying,
// would change none of its times while it is read. Files written since,
// or dated ahead of the clock, are left to the program.
TEST_F(OrderedWorkTest, OnlyFilesLeftAloneForTheTimeStepAreRead) {
  using std::chrono::hours;
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  const nanoseconds step(OrderedWork::kFileTimeStep);
  struct Case {
    const char* name;
    nanoseconds age;
    bool read;
  };
  const Case cases[] = {
      {"written just now", nanoseconds(0), false},
      {"written half a step ago", step / 2, false},
      {"dated an hour ahead", -hours(1), false},
      {"written a step and a second ago", step + seconds(1), true},
      {"written an hour ago", hours(1), true},
  };
  OrderedWork work(1, log_.Function(), {});
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string tag = "case" + std::to_string(i);
    const std::string marker = "marker" + std::to_string(i);
    work.Add(File(tag, 100, c.age));
    work.Add(File(marker, 20));
    log_.AwaitBegun(marker);
    os::FileIdentity identity;
    const std::unique_ptr<WorkProduct> product = work.Take(identity);
    EXPECT_EQ(product != nullptr, c.read);
    if (product) {
      EXPECT_EQ(BytesOf(product), Text(tag, 100));
    }
    EXPECT_EQ(log_.Begun(tag), c.read ? 1u : 0u);
    EXPECT_NE(work.Take(identity), nullptr);
  }
}

// Opening a FIFO would let a writer waiting in its own open go on, and
// closing it again would lose what that writer gives.
TEST_F(OrderedWorkTest, AFifoIsNeverOpened) {
  const std::string fifo = Host("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(events, 0);
  ASSERT_GE(::inotify_add_watch(events, fifo.c_str(), IN_OPEN), 0);
  char event[sizeof(inotify_event) + NAME_MAX + 1];
  {
    OrderedWork work(2, log_.Function(), {});
    work.Add(fifo);
    work.Add(File("after", 10));
    log_.AwaitBegun("after");
    os::FileIdentity identity;
    EXPECT_EQ(work.Take(identity), nullptr);
    EXPECT_NE(work.Take(identity), nullptr);
  }
  const ssize_t opened = ::read(events, event, sizeof event);
  // No reader holds it either: a writer that would not wait finds none.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  const int writer_error = errno;
  if (writer >= 0) ::close(writer);
  // The watch sees an open when there is one.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (reader >= 0) ::close(reader);
  const ssize_t seen = ::read(events, event, sizeof event);
  ::close(events);
  EXPECT_EQ(opened, -1) << "the FIFO was opened";
  EXPECT_EQ(writer, -1);
  EXPECT_EQ(writer_error, ENXIO);
  EXPECT_GE(reader, 0);
  EXPECT_GT(seen, 0) << "the watch missed an open";
}

TEST_F(OrderedWorkTest, WithoutThreadsNothingIsMade) {
  OrderedWork work(0, log_.Function(), {.files_ahead = 3});
  EXPECT_EQ(work.Room(), 3u);
  work.Add(File("plain", 10));
  work.Add("");
  EXPECT_EQ(work.Waiting(), 2u);
  EXPECT_EQ(work.Room(), 1u);
  os::FileIdentity identity;
  EXPECT_EQ(work.Take(identity), nullptr);
  EXPECT_EQ(work.Take(identity), nullptr);
  EXPECT_EQ(work.Waiting(), 0u);
  EXPECT_EQ(work.Room(), 3u);
  EXPECT_TRUE(log_.Tags().empty());
}

// Taking a file right after adding it mostly comes before the worker wakes
// up: the program then works on it itself, and no worker may take it up
// afterwards. Whichever comes first, each file is worked on once at most.
TEST_F(OrderedWorkTest, AFileTakenBeforeItWasBegunIsNeverWorkedOn) {
  constexpr size_t kRounds = 100;
  std::vector<std::string> not_begun;
  std::vector<std::string> made;
  {
    OrderedWork work(1, log_.Function(), {});
    for (size_t i = 0; i < kRounds; ++i) {
      const std::string tag = "round" + std::to_string(i);
      work.Add(File(tag, 100));
      os::FileIdentity identity;
      const std::unique_ptr<WorkProduct> product = work.Take(identity);
      if (product == nullptr) {
        not_begun.push_back(tag);
      } else {
        EXPECT_EQ(BytesOf(product), Text(tag, 100));
        made.push_back(tag);
      }
    }
    // Files after them are still done: the worker has not stopped.
    work.Add(File("last", 10));
    log_.AwaitBegun("last");
    os::FileIdentity identity;
    EXPECT_NE(work.Take(identity), nullptr);
  }  // the worker is joined: everything it did is in the log
  EXPECT_GT(not_begun.size(), 0u) << "the worker reached every file first: nothing was shown";
  for (const std::string& tag : not_begun) EXPECT_EQ(log_.Begun(tag), 0u) << tag;
  for (const std::string& tag : made) EXPECT_EQ(log_.Begun(tag), 1u) << tag;
}

// While the only worker is held up at the oldest file, the taker does the
// next one itself: the held work is let go only once that one has begun,
// which nobody else could do.
TEST_F(OrderedWorkTest, WhileTheOldestIsWorkedOnTheTakerDoesTheNext) {
  OrderedWork work(1, log_.Function(), {});
  work.Add(File("hold", 100));
  work.Add(File("second", 100));
  log_.AwaitBegun("hold");
  std::thread release([this] {
    log_.AwaitBegun("second");
    log_.Release();
  });
  os::FileIdentity identity;
  const std::unique_ptr<WorkProduct> held = work.Take(identity);
  release.join();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(BytesOf(held), Text("hold", 100));
  const std::unique_ptr<WorkProduct> second = work.Take(identity);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(BytesOf(second), Text("second", 100));
  EXPECT_EQ(log_.Begun("second"), 1u);
}

// The workers fill the room while the first file is held up in the work,
// and stop there: the bytes held never exceed it by more than one file.
TEST_F(OrderedWorkTest, BytesHeldStayWithinTheRoom) {
  constexpr size_t kLargest = 1000;
  constexpr size_t kRoom = 3 * kLargest;
  constexpr size_t kFiles = 60;
  std::vector<size_t> sizes;
  std::vector<std::string> tags;
  OrderedWork work(4, log_.Function(),
                   {.files_ahead = kFiles, .bytes_ahead = kRoom, .largest_file = kLargest});
  for (size_t i = 0; i < kFiles; ++i) {
    tags.push_back(i == 0 ? "hold" : "f" + std::to_string(i));
    sizes.push_back(i == 0 ? kLargest : kLargest / 2 + (i * 37) % (kLargest / 2 + 1));
    work.Add(File(tags[i], sizes[i]));
  }
  // The workers stop only once the room is full; then the held file goes on
  // while the program waits for it.
  std::jthread release([&] {
    log_.AwaitHeld(static_cast<int64_t>(kRoom));
    log_.Taking(sizes[0]);
    log_.Release();
  });
  for (size_t i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(tags[i]);
    log_.AwaitBegun(tags[i]);
    if (i > 0) log_.Taking(sizes[i]);
    os::FileIdentity identity;
    const std::unique_ptr<WorkProduct> product = work.Take(identity);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(BytesOf(product), scratch_.Contents(tags[i]));
  }

  EXPECT_LE(log_.MostHeld(), static_cast<int64_t>(kRoom + kLargest));
}

// Files still waiting, one of them being worked on: the workers stop, the
// work begun is finished first, and the products not taken are freed.
TEST_F(OrderedWorkTest, DestructionWithFilesWaitingReturns) {
  auto work =
      std::make_unique<OrderedWork>(2, log_.Function(), OrderedWork::Bounds{.bytes_ahead = 100});
  work->Add(File("hold", 50));
  for (int i = 0; i < 20; ++i) work->Add(File("w" + std::to_string(i), 50));
  log_.AwaitBegun("hold");
  std::jthread release([&] { log_.Release(); });
  auto destroyed = std::async(std::launch::async, [&] { work.reset(); });
  if (destroyed.wait_for(kDeadline) != std::future_status::ready) EndHung("the destructor");

  EXPECT_EQ(log_.Ended(), log_.Tags().size()) << "a work begun was left running";
  EXPECT_EQ(log_.Begun("hold"), 1u);
}

}  // namespace
}  // namespace modscout
