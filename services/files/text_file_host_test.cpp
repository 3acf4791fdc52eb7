// The channels on the host's files: permissions, symbolic links, FIFOs and
// devices, a full disk, and the notes for the user about the files read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "services/notes/user_notes.h"
#include "services/text_file.h"
#include "tests/support/channel_files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_run.h"

namespace modscout {
namespace {

using namespace testing;

// No write permission for anyone: refused even where the host would let the
// super-user write.
TEST_F(TextFileTest, ReadOnlyFileRefusesOutput) {
  RemoveHostEntry("LOCKED.TXT");
  WriteHostFile("LOCKED.TXT", "keep");
  ASSERT_EQ(::chmod(OnRunDrive("LOCKED.TXT").c_str(), 0444), 0);
  EXPECT_EQ(RaisedBy([] { OpenOutput("LOCKED.TXT", 1); }), 75);
  EXPECT_EQ(RaisedBy([] { OpenInput("LOCKED.TXT", 1); }), 0);
  EXPECT_EQ(ReadHostFile("LOCKED.TXT"), "keep");
}

// A file-size limit stands in for a full disk.
TEST_F(TextFileTest, DiskFullClosesTheChannelBeforeRaising) {
  RemoveHostEntry("FULL.DAT");
  struct Case {
    const char* what;
    void (*fail)();
  };
  const std::vector<Case> cases = {
      {"write past a full block, then the length",
       [] {
         WriteText(5, std::string(513, 'z'));
         FileLength(5);
       }},
      {"FileLength",
       [] {
         WriteLine(5, "held");
         FileLength(5);
       }},
      {"close",
       [] {
         WriteLine(5, "held");
         CloseChannel(5);
       }},
      {"CloseAll",
       [] {
         WriteLine(5, "held");
         CloseAll();
       }},
  };
  // Each case gives the error it raised and what a later write on the
  // number raised.
  const std::string results = testing::InChildWithFileSizeLimit(0, [&] {
    std::string seen;
    for (const Case& c : cases) {
      seen += c.what;
      seen += ": " + std::to_string(RaisedBy([] { OpenOutput("FULL.DAT", 5); }));
      seen += " " + std::to_string(RaisedBy(c.fail));
      seen += " " + std::to_string(RaisedBy([] { WriteText(5, "x"); })) + "\n";
    }
    return seen;
  });
  EXPECT_EQ(results,
            "write past a full block, then the length: 0 61 52\n"
            "FileLength: 0 61 52\n"
            "close: 0 61 52\n"
            "CloseAll: 0 61 52\n");

  // The bytes that the disk took stay in the file.
  const std::string partly = testing::InChildWithFileSizeLimit(100, [] {
    return std::to_string(RaisedBy([] {
      OpenOutput("FULL.DAT", 5);
      WriteText(5, std::string(600, 'y'));
      CloseChannel(5);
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
    std::filesystem::create_symlink(target, OnRunDrive(name));
    NoteHostEntry(name);
  }
  RemoveHostEntry("PIPE.PRG");
  ASSERT_EQ(::mkfifo(OnRunDrive("PIPE.PRG").c_str(), 0666), 0);
  NoteHostEntry("PIPE.PRG");
  for (const char* name : {"B.TXT", "DANGLING.001", "NULL.DAT", "LINKSUB\\NEW.TXT", "PIPE.PRG"}) {
    EXPECT_EQ(RaisedBy([&] { OpenOutput(name, 1); }), 75) << name;
    CloseAll();
  }
  EXPECT_EQ(ReadHostFile(outside + "/v.txt"), "outside\r\n");
  EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/sub/NEW.TXT"));

  OpenInput("B.TXT", 1);
  EXPECT_EQ(ReadAllLines(1), std::vector<Text>{"outside"});
  ForgetUserNotes();
  EXPECT_EQ(RaisedBy([] { OpenInput("PIPE.PRG", 2); }), 75);
  EXPECT_EQ(RaisedBy([] { OpenInput("NULL.DAT", 3); }), 75);
  EXPECT_EQ(UserNotesText(),
            "modscout: PIPE.PRG: is a FIFO, not a regular file\n"
            "modscout: NULL.DAT: is a character device, not a regular file\n");
  CloseAll();
}

// The facts noted for the user on the way: what a reader of a file's
// blocks found in it (a line too long), named by the file
// open on the channel, and the file and system reason of a failing host call.
TEST_F(TextFileTest, NotesForTheUserNameTheFile) {
  ForgetUserNotes();
  WriteHostFile("LF.PRG", "a\nb\n");
  OpenInput("LF.PRG", 1);
  EXPECT_EQ(ReadBlock(1), "a\nb\n");
  EXPECT_EQ(ReadBlock(1), "");
  EXPECT_EQ(RaisedBy([] { RaiseLineTooLong(1, 7, Where::current()); }), 5);
  CloseChannel(1);
  EXPECT_TRUE(UserNotesText().starts_with(
      "modscout: LF.PRG line 7: the line is 32767 characters or longer; a line may hold "
      "32766 at most\n"))
      << UserNotesText();

  ForgetUserNotes();
  RemoveHostEntry("DIR.PRG");
  std::filesystem::create_directory(OnRunDrive("DIR.PRG"));
  NoteHostEntry("DIR.PRG");
  EXPECT_EQ(RaisedBy([] { OpenInput("DIR.PRG", 1); }), 75);
  EXPECT_EQ(UserNotesText(), "modscout: DIR.PRG: Is a directory\n");

  // A file-size limit: the pass that does not fit names the file and the
  // limit's reason, though the write took the part that fitted.
  const std::string full = testing::InChildWithFileSizeLimit(100, [] {
    ForgetUserNotes();
    OpenOutput("FULL.DAT", 5);
    const int error = RaisedBy([] {
      WriteText(5, std::string(513, 'z'));
      FileLength(5);
    });
    return std::to_string(error) + " " + UserNotesText();
  });
  EXPECT_EQ(full, "61 modscout: FULL.DAT: File too large\n");
  ForgetUserNotes();
}

}  // namespace
}  // namespace modscout
