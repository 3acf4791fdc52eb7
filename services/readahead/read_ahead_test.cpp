#include "services/readahead/read_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dos/drive.h"
#include "dos/names.h"
#include "os/shortage.h"
#include "services/files/channel_table.h"
#include "services/files/work_file_registry.h"
#include "tests/support/channel_files.h"
#include "tests/support/host_files.h"
#include "tests/support/run_time_error.h"
#include "tests/support/temporary_directory.h"

namespace modscout {
namespace {

using testing::ErrorOf;
using testing::RaisedBy;

// What the work makes of a file: its bytes.
struct Copy final : WorkProduct {
  std::string bytes;
  size_t ByteSize() const override { return bytes.size(); }
};

// The work, noting the files it began by their first line, which is their
// name; the test waits for it to have begun one.
class Work {
 public:
  FileWork Function() {
    return [this](std::string_view bytes) {
      {
        std::lock_guard lock(mutex_);
        begun_.emplace(bytes.substr(0, bytes.find('\n')));
      }
      began_.notify_all();
      auto copy = std::make_unique<Copy>();
      copy->bytes = bytes;
      return copy;
    };
  }
  void AwaitBegun(const std::string& name) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(
        began_.wait_for(lock, std::chrono::seconds(60), [&] { return begun_.count(name) > 0; }))
        << name << " was never begun";
  }
  size_t BegunCount() {
    std::lock_guard lock(mutex_);
    return begun_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable began_;
  std::set<std::string> begun_;
};

std::string NameOf(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%02d.DAT", i);
  return name;
}

// Channels on drive C: at a scratch directory of the test's own, none left
// open at its end.
class ReadAheadTest : public testing::TextFileTest {
 protected:
  // Files named F00.DAT and on, each `size` bytes, its name on its first
  // line, last modified an hour ago (a file written just now is never read
  // ahead); LIST.TXT names them.
  void WriteFiles(int count, size_t size) {
    std::string list;
    for (int i = 0; i < count; ++i) {
      std::string bytes = NameOf(i) + "\n";
      bytes.resize(size, static_cast<char>('a' + i % 26));
      WriteHostFile(NameOf(i), bytes);
      std::filesystem::last_write_time(
          OnDrive(NameOf(i)),
          std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
      list += NameOf(i) + "\r\n";
    }
    WriteHostFile("LIST.TXT", list);
  }

  // The bytes of the file open for input on `channel`, read from where it
  // stands.
  std::string BytesOnChannel(int channel) {
    std::string bytes;
    for (std::string_view block; !(block = files_.ReadBlock(channel)).empty();) bytes += block;
    return bytes;
  }

  // The names LIST.TXT gives, open for input on channel 1.
  ReadAhead::NextName ListOnChannel1() {
    return [this](Text& name) {
      if (files_.AtEnd(1)) return false;
      files_.ReadLine(1, name);
      return true;
    };
  }
};

// What was made ahead is used only for the very file the program opened: a
// file replaced by another, or changed in size, after its work began is
// done synchronously; one left alone comes made.
TEST_F(ReadAheadTest, WorkMadeAheadIsOnlyForTheVeryFileOpened) {
  constexpr int kFiles = 30;
  WriteFiles(kFiles, 20 * 1024);
  Work work;
  files_.OpenInput("LIST.TXT", 1);
  ReadAhead ahead(files_, work.Function(), ListOnChannel1(), 2);
  Text name;
  std::vector<std::string> names;
  for (int i = 0; ahead.Next(name); ++i) {
    SCOPED_TRACE(name);
    names.push_back(name);
    // Begun while it still waits behind the one in hand.
    if (i == 4 || i == 9 || i == 19) work.AwaitBegun(NameOf(i + 1));
    if (i == 10) {
      const std::string path = OnDrive(name);
      std::string other = ReadHostFile(name);
      other[100] = '!';
      testing::WriteBytes(path + ".new", other);
      std::filesystem::rename(path + ".new", path);
    }
    if (i == 20) std::ofstream(OnDrive(name), std::ios::app) << "grown";
    files_.OpenInput(name, 2);
    std::unique_ptr<WorkProduct> product = ahead.TakeFor(2);
    if (product) {
      EXPECT_EQ(static_cast<Copy&>(*product).bytes, ReadHostFile(name));
    }
    // Any other file may come either way, as the workers got to it.
    if (i == 5) {
      EXPECT_NE(product, nullptr);
    }
    if (i == 10 || i == 20) {
      EXPECT_EQ(product, nullptr);
    }
    files_.CloseChannel(2);
  }
  files_.CloseChannel(1);
  EXPECT_EQ(names.size(), static_cast<size_t>(kFiles));
  for (int i = 0; i < kFiles && i < static_cast<int>(names.size()); ++i) {
    EXPECT_EQ(names[static_cast<size_t>(i)], NameOf(i));
  }
}

// The program's own thread refused a descriptor or memory while the workers
// run gives them up, with what they made, so that its call is tried once
// more with what they held given back; the rest of the list is done in its
// turn. A worker's thread refused the same gives up nothing.
TEST_F(ReadAheadTest, AShortageOnTheProgramsThreadGivesTheWorkersUp) {
  constexpr int kFiles = 30;
  constexpr int kShortAt = 5;
  WriteFiles(kFiles, 20 * 1024);
  const std::new_handler handler_before = std::get_new_handler();
  struct Case {
    const char* name;
    bool (*refused)();  // whether it was given something back
  };
  const Case cases[] = {
      {"refused a descriptor", [] { return os::Relieved(EMFILE); }},
      {"refused memory",
       [] {
         try {
           std::get_new_handler()();
           return true;
         } catch (const std::bad_alloc&) {
           return false;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Work work;
    files_.OpenInput("LIST.TXT", 1);
    ReadAhead ahead(files_, work.Function(), ListOnChannel1(), 2);
    Text name;
    int files = 0;
    size_t begun = 0;
    for (int i = 0; ahead.Next(name); ++i) {
      SCOPED_TRACE(name);
      files_.OpenInput(name, 2);
      const std::unique_ptr<WorkProduct> product = ahead.TakeFor(2);
      if (i == kShortAt) {
        work.AwaitBegun(NameOf(i + 2));
        ASSERT_NE(std::get_new_handler(), handler_before);
        bool worker_relieved = true;
        std::thread([&] { worker_relieved = c.refused(); }).join();
        EXPECT_FALSE(worker_relieved);
        EXPECT_TRUE(c.refused());
        begun = work.BegunCount();
        EXPECT_EQ(std::get_new_handler(), handler_before);
        EXPECT_FALSE(os::Relieved(EMFILE)) << "nothing is left to give up";
      }
      if (i > kShortAt) {
        EXPECT_EQ(product, nullptr);
      }
      files_.CloseChannel(2);
      ++files;
    }
    files_.CloseChannel(1);
    EXPECT_EQ(files, kFiles);
    EXPECT_EQ(work.BegunCount(), begun) << "a worker went on";
  }
}

// The program's open takes over the file a worker read only while its name
// stands for that very file, unchanged: a file removed, replaced, written
// to, or made a FIFO or a directory after the worker read it gives what the
// open gives without the read ahead, and its work is done synchronously. A file
// taken over is read from its start.
TEST_F(ReadAheadTest, TheOpenTakesOverOnlyTheVeryFileRead) {
  namespace fs = std::filesystem;
  constexpr int kFiles = 30;
  WriteFiles(kFiles, 20 * 1024);
  const struct {
    int at;
    const char* what;
    std::function<void(const std::string& path)> change;
  } changes[] = {
      {8, "replaced",
       [](const std::string& path) {
         std::string other = testing::ReadBytes(path);
         other[100] = '!';
         testing::WriteBytes(path + ".new", other);
         fs::rename(path + ".new", path);
       }},
      {10, "removed", [](const std::string& path) { fs::remove(path); }},
      {12, "written to",
       [](const std::string& path) { std::ofstream(path, std::ios::app) << "x"; }},
      {14, "made a FIFO",
       [](const std::string& path) {
         fs::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
       }},
      {16, "made a directory",
       [](const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
       }},
  };
  Work work;
  files_.OpenInput("LIST.TXT", 1);
  ReadAhead ahead(files_, work.Function(), ListOnChannel1(), 2);
  Text name;
  int files = 0;
  int made = 0;
  for (int i = 0; ahead.Next(name); ++i) {
    SCOPED_TRACE(name);
    ++files;
    bool changed = false;
    for (const auto& change : changes) changed = changed || change.at == i;
    // The next file is changed once the worker has read it, before its turn.
    for (const auto& change : changes) {
      if (change.at != i + 1) continue;
      SCOPED_TRACE(change.what);
      work.AwaitBegun(NameOf(i + 1));
      change.change(OnDrive(NameOf(i + 1)));
    }
    if (i == 4 || i == 19) work.AwaitBegun(NameOf(i + 1));
    const std::optional<RunError> plain = ErrorOf([&] { files_.OpenInput(name, 3); });
    std::string plain_bytes;
    if (!plain) {
      plain_bytes = BytesOnChannel(3);
      files_.CloseChannel(3);
    }
    const std::optional<RunError> opened = ErrorOf([&] { ahead.OpenInput(name, 2); });
    ASSERT_EQ(opened.has_value(), plain.has_value());
    if (plain) {
      EXPECT_EQ(opened->number(), plain->number());
      EXPECT_EQ(opened->note(), plain->note());
      continue;
    }
    const std::unique_ptr<WorkProduct> product = ahead.TakeFor(2);
    if (changed) {
      EXPECT_EQ(product, nullptr);
    }
    if (i == 5 || i == 20) {
      EXPECT_NE(product, nullptr);
    }
    if (product) {
      ++made;
      EXPECT_EQ(static_cast<Copy&>(*product).bytes, plain_bytes);
    }
    EXPECT_EQ(BytesOnChannel(2), plain_bytes);
    files_.CloseChannel(2);
  }
  files_.CloseChannel(1);
  EXPECT_EQ(files, kFiles);
  EXPECT_GE(made, 2);
}

// Small files start no workers: their work is never done ahead.
TEST_F(ReadAheadTest, SmallFilesStartNoWork) {
  WriteFiles(80, 1024);
  Work work;
  files_.OpenInput("LIST.TXT", 1);
  ReadAhead ahead(files_, work.Function(), ListOnChannel1(), 2);
  Text name;
  int files = 0;
  while (ahead.Next(name)) {
    SCOPED_TRACE(name);
    files_.OpenInput(name, 2);
    EXPECT_EQ(ahead.TakeFor(2), nullptr);
    files_.CloseChannel(2);
    ++files;
  }
  files_.CloseChannel(1);
  EXPECT_EQ(files, 80);
  EXPECT_EQ(work.BegunCount(), 0u);
}

}  // namespace
}  // namespace modscout
