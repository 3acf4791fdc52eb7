// The channels on the host's files: permissions, symbolic links, FIFOs and
// devices, a full disk, and the notes for the user about the files read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/errors/run_error.h"
#include "services/errors/where.h"
#include "tests/support/channel_files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/host_files.h"
#include "tests/support/temporary_directory.h"

namespace modscout {
namespace {

using namespace testing;

// No write permission for anyone: refused even where the host would let the
// super-user write.
TEST_F(TextFileTest, ReadOnlyFileRefusesOutput) {
  RemoveHostEntry("LOCKED.TXT");
  WriteHostFile("LOCKED.TXT", "keep");
  ASSERT_EQ(::chmod(OnDrive("LOCKED.TXT").c_str(), 0444), 0);
  EXPECT_EQ(RaisedBy([&] { files_.OpenOutput("LOCKED.TXT", 1); }), 75);
  EXPECT_EQ(RaisedBy([&] { files_.OpenInput("LOCKED.TXT", 1); }), 0);
  EXPECT_EQ(ReadHostFile("LOCKED.TXT"), "keep");
}

// A file-size limit stands in for a full disk.
TEST_F(TextFileTest, DiskFullClosesTheChannelBeforeRaising) {
  RemoveHostEntry("FULL.DAT");
  struct Case {
    const char* what;
    std::function<void()> fail;
  };
  const std::vector<Case> cases = {
      {"write past a full block, then the length",
       [&] {
         files_.Write(5, std::string(513, 'z'));
         files_.FileLength(5);
       }},
      {"FileLength",
       [&] {
         files_.WriteLine(5, "held");
         files_.FileLength(5);
       }},
      {"close",
       [&] {
         files_.WriteLine(5, "held");
         files_.CloseChannel(5);
       }},
      {"CloseAll",
       [&] {
         files_.WriteLine(5, "held");
         files_.CloseAll();
       }},
  };
  // Each case gives the error it raised and what a later write on the
  // number raised.
  const std::string results = testing::InChildWithFileSizeLimit(0, [&] {
    std::string seen;
    for (const Case& c : cases) {
      seen += c.what;
      seen += ": " + std::to_string(RaisedBy([&] { files_.OpenOutput("FULL.DAT", 5); }));
      seen += " " + std::to_string(RaisedBy(c.fail));
      seen += " " + std::to_string(RaisedBy([&] { files_.Write(5, "x"); })) + "\n";
    }
    return seen;
  });
  EXPECT_EQ(results,
            "write past a full block, then the length: 0 61 52\n"
            "FileLength: 0 61 52\n"
            "close: 0 61 52\n"
            "CloseAll: 0 61 52\n");

  // The bytes that the disk took stay in the file.
  const std::string partly = testing::InChildWithFileSizeLimit(100, [&] {
    return std::to_string(RaisedBy([&] {
      files_.OpenOutput("FULL.DAT", 5);
      files_.Write(5, std::string(600, 'y'));
      files_.CloseChannel(5);
    }));
  });
  EXPECT_EQ(partly, "61");
  EXPECT_EQ(ReadHostFile("FULL.DAT"), std::string(100, 'y'));
}

// Nothing outside the drive is written: a symbolic link, or a directory of
// the path that is one, refuses output. A FIFO or device refuses it too,
// at once. Reading through a link to an ordinary file stays allowed; a FIFO
// or device is never read, and the note says what it is.
TEST_F(TextFileTest, OutputGoesOnlyIntoOrdinaryFilesOfTheDrive) {
  const TemporaryDirectory outside_directory("text_file_test-outside");
  const std::string outside = outside_directory.root().string();
  std::filesystem::create_directories(outside + "/sub");
  testing::WriteBytes(outside + "/v.txt", "outside\r\n");
  const std::vector<std::pair<std::string, std::string>> links = {
      {"B.TXT", outside + "/v.txt"},
      {"DANGLING.001", outside + "/new.txt"},
      {"NULL.DAT", "/dev/null"},
      {"LINKSUB", outside + "/sub"},
  };
  for (const auto& [name, target] : links) {
    RemoveHostEntry(name);
    std::filesystem::create_symlink(target, OnDrive(name));
    NoteHostEntry(name);
  }
  RemoveHostEntry("PIPE.PRG");
  ASSERT_EQ(::mkfifo(OnDrive("PIPE.PRG").c_str(), 0666), 0);
  NoteHostEntry("PIPE.PRG");
  for (const char* name : {"B.TXT", "DANGLING.001", "NULL.DAT", "LINKSUB\\NEW.TXT", "PIPE.PRG"}) {
    EXPECT_EQ(RaisedBy([&] { files_.OpenOutput(name, 1); }), 75) << name;
    files_.CloseAll();
  }
  EXPECT_EQ(ReadHostFile(outside + "/v.txt"), "outside\r\n");
  EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/sub/NEW.TXT"));

  files_.OpenInput("B.TXT", 1);
  EXPECT_EQ(ReadAllLines(1), std::vector<Text>{"outside"});
  const struct {
    const char* name;
    int channel;
    const char* note;
  } refused[] = {
      {"PIPE.PRG", 2, "PIPE.PRG: is a FIFO, not a regular file"},
      {"NULL.DAT", 3, "NULL.DAT: is a character device, not a regular file"},
  };
  for (const auto& r : refused) {
    const std::optional<RunError> error = ErrorOf([&] { files_.OpenInput(r.name, r.channel); });
    ASSERT_TRUE(error) << r.name;
    EXPECT_EQ(error->number(), 75) << r.name;
    EXPECT_EQ(error->note(), r.note);
  }
  files_.CloseAll();
}

// The facts the errors note for the user on the way: what a reader of a
// file's blocks found in it (a line too long), named by the file open on
// the channel, and the file and system reason of a failing host call.
TEST_F(TextFileTest, NotesForTheUserNameTheFile) {
  WriteHostFile("LF.PRG", "a\nb\n");
  files_.OpenInput("LF.PRG", 1);
  EXPECT_EQ(files_.ReadBlock(1), "a\nb\n");
  EXPECT_EQ(files_.ReadBlock(1), "");
  const std::optional<RunError> too_long =
      ErrorOf([&] { files_.RaiseLineTooLong(1, 7, Where::current()); });
  files_.CloseChannel(1);
  ASSERT_TRUE(too_long);
  EXPECT_EQ(too_long->number(), 5);
  EXPECT_EQ(too_long->note(),
            "LF.PRG line 7: the line is 32767 characters or longer; a line may hold 32766 at most");

  RemoveHostEntry("DIR.PRG");
  std::filesystem::create_directory(OnDrive("DIR.PRG"));
  NoteHostEntry("DIR.PRG");
  const std::optional<RunError> directory = ErrorOf([&] { files_.OpenInput("DIR.PRG", 1); });
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->number(), 75);
  EXPECT_EQ(directory->note(), "DIR.PRG: Is a directory");

  // A file-size limit: the flush that does not fit names the file and the
  // limit's reason, though the write took the part that fitted.
  const std::string full = testing::InChildWithFileSizeLimit(100, [&] {
    files_.OpenOutput("FULL.DAT", 5);
    const std::optional<RunError> error = ErrorOf([&] {
      files_.Write(5, std::string(513, 'z'));
      files_.FileLength(5);
    });
    return error ? std::to_string(error->number()) + " " + error->note() : "none";
  });
  EXPECT_EQ(full, "61 FULL.DAT: File too large");
}

}  // namespace
}  // namespace modscout
