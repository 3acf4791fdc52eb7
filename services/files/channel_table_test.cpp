// The channel table on its own: every failure is thrown as a RunError with
// the call it is raised at and what the user's note is to tell; the table
// stays usable after it.
#include "services/files/channel_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/names.h"
#include "os/signals.h"
#include "services/errors/run_error.h"
#include "services/files/file_read_ahead.h"
#include "services/files/work_file_registry.h"
#include "tests/support/channel_files.h"
#include "tests/support/host_files.h"
#include "tests/support/run_time_error.h"

namespace modscout {
namespace {

using testing::ErrorOf;

class ChannelTableTest : public ::testing::Test, protected testing::ChannelFiles {
 protected:
  ChannelTableTest() : ChannelFiles("channel-table") {}

  // Reserves the work file `name`, never made yet.
  void ReserveWorkFile(const std::string& name) {
    WorkFileRegistry::WorkFile work_file;
    ASSERT_EQ(dos::ResolveDosName(name, work_file.path), dos::NameError::kNone);
    work_file.dos_path = work_file.path.Text();
    work_file.shown_name = name;
    registry_.Add(std::move(work_file));
  }
};

TEST_F(ChannelTableTest, FailuresAreThrownWithTheirCallAndNote) {
  const Where at = Where::At(3, 0x0042);
  const std::optional<RunError> missing = ErrorOf([&] { files_.OpenInput("MISSING.PRG", 1, at); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->number(), 53);
  EXPECT_EQ(missing->where().segment(), 3);
  EXPECT_EQ(missing->where().offset(), 0x0042);
  EXPECT_EQ(missing->note(), "MISSING.PRG: No such file or directory");

  const struct {
    const char* what;
    std::function<void()> call;
    int number;
  } cases[] = {
      {"a bad name", [&] { files_.OpenInput("A|B", 1, at); }, 64},
      {"another drive", [&] { files_.OpenOutput("D:A.TXT", 1, at); }, 68},
      {"a number out of range", [&] { files_.OpenOutput("A.TXT", 256, at); }, 52},
      {"writing on nothing open", [&] { files_.Write(2, "x", at); }, 52},
      {"closing a number out of range", [&] { files_.CloseChannel(0, at); }, 52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<RunError> error = ErrorOf(c.call);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), c.number);
    EXPECT_EQ(error->where().offset(), 0x0042);
    EXPECT_EQ(error->note(), "") << "a failure of the name or number has no note";
  }
  EXPECT_EQ(testing::RaisedBy([&] { files_.CloseAll(at); }), 0) << "nothing was left open";
}

TEST_F(ChannelTableTest, ALineTooLongNamesItsLine) {
  WriteHostFile("LONG.PRG", "one\r\ntwo\r\n" + std::string(40000, 'x'));
  const Where at = Where::At(2, 0x0010);
  files_.OpenInput("LONG.PRG", 1, at);
  ASSERT_NE(files_.InputOn(1), nullptr);
  EXPECT_EQ(files_.OutputOn(1), nullptr);
  Text line;
  files_.ReadLine(1, line, at);
  files_.ReadLine(1, line, at);
  EXPECT_EQ(line, "two");
  const std::optional<RunError> too_long = ErrorOf([&] { files_.ReadLine(1, line, at); });
  ASSERT_TRUE(too_long);
  EXPECT_EQ(too_long->number(), 5);
  EXPECT_EQ(too_long->where().offset(), 0x0010);
  EXPECT_EQ(too_long->note(),
            "LONG.PRG line 3: the line is 32767 characters or longer; a line may hold 32766 at "
            "most");
  files_.CloseAll(at);
}

// A work file reserved and never made is refused with the reason in words;
// one made by the table is read back.
TEST_F(ChannelTableTest, AWorkFileIsReadBackOnlyWhenMade) {
  ReserveWorkFile("FILETEMP.001");
  const Where at = Where::At(2, 0x0020);

  const std::optional<RunError> refused = ErrorOf([&] { files_.OpenInput("FILETEMP.001", 1, at); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->number(), 53);
  EXPECT_EQ(refused->note(), "FILETEMP.001: not created by this run");

  files_.OpenOutput("FILETEMP.001", 2, at);
  files_.WriteLine(2, "made", at);
  EXPECT_EQ(files_.FileLength(2, at), 6);
  files_.CloseChannel(2, at);
  files_.OpenInput("FILETEMP.001", 1, at);
  EXPECT_EQ(testing::ReadBytes(OnDrive("FILETEMP.001")), "made\r\n");
  files_.CloseAll(at);
}

// A signal that ends the run names the files open for output, work files
// aside, and no file already closed.
TEST_F(ChannelTableTest, ASignalNamesTheFilesCutShort) {
  const auto end_by_signal = [this](bool close_all) {
    os::InstallSignalHandlers();
    // A work file is made only anew: each child has one of its own.
    const std::string work_file = close_all ? "FILETEMP.001" : "FILETEMP.002";
    ReserveWorkFile(work_file);
    const Where at = Where::At(3, 0x0010);
    try {
      files_.OpenOutput(work_file, 1, at);
      files_.OpenOutput("A.TXT", 2, at);
      files_.OpenOutput("B.TXT", 3, at);
      files_.CloseChannel(2, at);
      files_.OpenOutput("C.TXT", 4, at);
      if (close_all) files_.CloseAll(at);
    } catch (const RunError&) {
      std::_Exit(2);
    }
    std::raise(SIGTERM);
  };
  EXPECT_EXIT(end_by_signal(false), ::testing::KilledBySignal(SIGTERM),
              "^modscout: B\\.TXT, C\\.TXT: cut short by signal 15 \\(Terminated\\) while being "
              "written: run modscout again to write it whole\n$");
  EXPECT_EXIT(end_by_signal(true), ::testing::KilledBySignal(SIGTERM), "^$");
}

// A change count read on a line of the file open on a channel: its value,
// or the error ValueOf throws; a type mark it does not satisfy names the
// file and line, where a file is open on the channel to name.
TEST_F(ChannelTableTest, AValueOnALineNamesItsFileOnlyForATypeMark) {
  WriteHostFile("ORDPOST.PRG", "x\r\n");
  files_.OpenInput("ORDPOST.PRG", 2, Where::At(3, 1));
  EXPECT_EQ(files_.ValueOnLine(2, 7, "02", Where::At(3, 2)), 2.0);

  const std::optional<RunError> marked =
      ErrorOf([&] { files_.ValueOnLine(2, 7, "1.%", Where::At(3, 0x87)); });
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->number(), 13);
  EXPECT_EQ(marked->where().offset(), 0x87);
  EXPECT_EQ(marked->note(), "ORDPOST.PRG line 7: the change count \"1.%\" holds a type mark");

  const std::optional<RunError> too_large =
      ErrorOf([&] { files_.ValueOnLine(2, 7, "1E400", Where::At(3, 0x87)); });
  ASSERT_TRUE(too_large);
  EXPECT_EQ(too_large->number(), 6);
  EXPECT_EQ(too_large->note(), "");

  files_.CloseChannel(2, Where::At(3, 3));
  const std::optional<RunError> closed =
      ErrorOf([&] { files_.ValueOnLine(2, 7, "1.%", Where::At(3, 0x87)); });
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->number(), 13);
  EXPECT_EQ(closed->note(), "");
}

// The file a reader ahead opened and read is taken over by the open of its
// name only while the name stands for that very file, unchanged; otherwise
// the open is what it is without it, failures and their notes included, and
// the file read is left to its reader.
TEST_F(ChannelTableTest, AFileReadAheadIsTakenOverOnlyWhileItStandsThere) {
  namespace fs = std::filesystem;
  const std::string bytes = "one\r\ntwo\r\n";
  struct Case {
    const char* what;
    std::function<void(const std::string& host_path, FileReadAhead& ahead)> change;
    bool taken;
  };
  const Case cases[] = {
      {"left alone", [](const std::string&, FileReadAhead&) {}, true},
      {"read at another path",
       [](const std::string&, FileReadAhead& ahead) { ahead.host_path += "x"; }, false},
      {"removed", [](const std::string& path, FileReadAhead&) { fs::remove(path); }, false},
      {"replaced by another file",
       [](const std::string& path, FileReadAhead&) {
         testing::WriteBytes(path + ".new", "one\r\nTWO\r\n");
         fs::rename(path + ".new", path);
       },
       false},
      {"written to",
       [](const std::string& path, FileReadAhead&) { testing::WriteBytes(path, "three\r\n"); },
       false},
      {"its permissions changed",
       [](const std::string& path, FileReadAhead&) { ASSERT_EQ(::chmod(path.c_str(), 0600), 0); },
       false},
      {"linked once more",
       [](const std::string& path, FileReadAhead&) {
         ASSERT_EQ(::link(path.c_str(), (path + "2").c_str()), 0);
       },
       false},
      {"made a FIFO",
       [](const std::string& path, FileReadAhead&) {
         fs::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
       },
       false},
      {"made a directory",
       [](const std::string& path, FileReadAhead&) {
         fs::remove(path);
         fs::create_directory(path);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHostFile("TAKEN.PRG", bytes);
    ASSERT_EQ(::chmod(OnDrive("TAKEN.PRG").c_str(), 0644), 0);
    dos::DosPath path;
    ASSERT_EQ(dos::ResolveDosName("TAKEN.PRG", path), dos::NameError::kNone);
    FileReadAhead ahead;
    ahead.host_path = drive_.LocateByName(path).host_path;
    ASSERT_EQ(ahead.file.OpenForReading(ahead.host_path), 0);
    char read[64];
    size_t count = 0;
    ASSERT_EQ(ahead.file.ReadOnceAt(read, sizeof read, 0, count), 0);
    ASSERT_EQ(std::string(read, count), bytes);
    ASSERT_TRUE(ahead.file.Identify(ahead.identity));
    c.change(ahead.host_path, ahead);

    const Where at = Where::At(2, 0x006C);
    const std::optional<RunError> plain = ErrorOf([&] { files_.OpenInput("TAKEN.PRG", 1, at); });
    std::vector<Text> plain_lines;
    os::FileIdentity plain_identity;
    if (!plain) {
      plain_identity = files_.InputOn(1)->file().file.identity_at_open();
      plain_lines = ReadAllLines(1);
      files_.CloseChannel(1);
    }
    const std::optional<RunError> offered =
        ErrorOf([&] { files_.OpenInput("TAKEN.PRG", 2, &ahead, at); });
    EXPECT_EQ(!ahead.file.is_open(), c.taken);
    ASSERT_EQ(offered.has_value(), plain.has_value());
    if (plain) {
      EXPECT_EQ(offered->number(), plain->number());
      EXPECT_EQ(offered->note(), plain->note());
      EXPECT_EQ(offered->where().offset(), 0x006C);
    } else {
      EXPECT_EQ(files_.InputOn(2)->file().file.identity_at_open(), plain_identity);
      EXPECT_EQ(ReadAllLines(2), plain_lines) << "read from the start";
      files_.CloseChannel(2);
    }
    ahead.file = os::File();
    fs::remove_all(OnDrive("TAKEN.PRG"));
    fs::remove(OnDrive("TAKEN.PRG2"));
  }
}

}  // namespace
}  // namespace modscout
