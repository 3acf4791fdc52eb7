// The channel table on its own: every failure comes back as a value, with
// the call it is to be raised at and what the user's note is to tell;
// nothing is raised and the run goes on.
#include "services/files/channel_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dos/drive.h"
#include "os/signals.h"
#include "services/files/work_file_registry.h"
#include "tests/support/host_files.h"
#include "tests/support/temporary_directory.h"

namespace modscout {
namespace {

class ChannelTableTest : public ::testing::Test {
 protected:
  testing::TemporaryDirectory directory_{"channel-table"};
  dos::Drive drive_{directory_.root().string()};
  WorkFileRegistry registry_;
  ChannelTable table_{drive_, registry_};
};

TEST_F(ChannelTableTest, FailuresComeBackWithTheirCallAndNote) {
  const Where at = Where::At(3, 0x0042);
  const ChannelError missing = table_.OpenInput("MISSING.PRG", 1, at);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.number(), 53);
  EXPECT_EQ(missing.where().offset(), 0x0042);
  ASSERT_NE(missing.note(), nullptr);
  EXPECT_EQ(missing.note()->kind, ChannelNote::Kind::kHostFailure);
  EXPECT_EQ(missing.note()->host_errno, ENOENT);
  EXPECT_EQ(missing.note()->host_path, directory_.Host("MISSING.PRG"));

  const struct {
    const char* what;
    ChannelError error;
    int number;
  } cases[] = {
      {"a bad name", table_.OpenInput("A|B", 1, at), 64},
      {"another drive", table_.OpenOutput("D:A.TXT", 1, at), 68},
      {"a number out of range", table_.OpenOutput("A.TXT", 256, at), 52},
      {"writing on nothing open", table_.Write(2, "x", 1, at), 52},
      {"closing a number out of range", table_.Close(0, at), 52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.error.number(), c.number);
    EXPECT_EQ(c.error.note(), nullptr) << "a failure of the name or number has no note";
  }
}

TEST_F(ChannelTableTest, ALineTooLongNamesItsLine) {
  testing::WriteBytes(directory_.Host("LONG.PRG"), "one\r\ntwo\r\n" + std::string(40000, 'x'));
  dos::DosPath path;
  ASSERT_EQ(dos::ResolveDosName("LONG.PRG", path), dos::NameError::kNone);
  drive_.NoteCreated(path);
  const Where at = Where::At(2, 0x0010);
  ASSERT_FALSE(table_.OpenInput("LONG.PRG", 1, at));
  InputChannel* input = nullptr;
  ASSERT_FALSE(table_.InputOrError(1, 54, at, input));
  Text line;
  ASSERT_FALSE(input->ReadLine(line, at));
  ASSERT_FALSE(input->ReadLine(line, at));
  EXPECT_EQ(line, "two");
  const ChannelError too_long = input->ReadLine(line, at);
  EXPECT_EQ(too_long.number(), 5);
  ASSERT_NE(too_long.note(), nullptr);
  EXPECT_EQ(too_long.note()->kind, ChannelNote::Kind::kLineTooLong);
  EXPECT_EQ(too_long.note()->line_number, 3);
  EXPECT_FALSE(table_.CloseAll(at));
}

// A work file claimed and never made is refused with the reason in words;
// one made by the table is read back.
TEST_F(ChannelTableTest, AWorkFileIsReadBackOnlyWhenMade) {
  WorkFileRegistry::Claim claim;
  ASSERT_EQ(dos::ResolveDosName("FILETEMP.001", claim.path), dos::NameError::kNone);
  claim.dos_path = claim.path.Text();
  claim.shown_name = "FILETEMP.001";
  registry_.Add(std::move(claim));
  const Where at = Where::At(2, 0x0020);

  const ChannelError refused = table_.OpenInput("FILETEMP.001", 1, at);
  EXPECT_EQ(refused.number(), 53);
  ASSERT_NE(refused.note(), nullptr);
  EXPECT_EQ(refused.note()->kind, ChannelNote::Kind::kReason);
  EXPECT_EQ(refused.note()->subject, "FILETEMP.001");
  EXPECT_EQ(refused.note()->reason, "not created by this run");

  ASSERT_FALSE(table_.OpenOutput("FILETEMP.001", 2, at));
  ASSERT_FALSE(table_.WriteLine(2, "made", at));
  int32_t length = 0;
  ASSERT_FALSE(table_.Length(2, at, length));
  EXPECT_EQ(length, 6);
  ASSERT_FALSE(table_.Close(2, at));
  ASSERT_FALSE(table_.OpenInput("FILETEMP.001", 1, at));
  EXPECT_EQ(testing::ReadBytes(directory_.Host("FILETEMP.001")), "made\r\n");
  EXPECT_FALSE(table_.CloseAll(at));
}

// A signal that ends the run names the files open for output, work files
// aside, and no file already closed.
TEST_F(ChannelTableTest, ASignalNamesTheFilesCutShort) {
  const auto end_by_signal = [this](bool close_all) {
    os::InstallSignalHandlers();
    // A work file is made only anew: each child has one of its own.
    const std::string work_file = close_all ? "FILETEMP.001" : "FILETEMP.002";
    WorkFileRegistry::Claim claim;
    if (dos::ResolveDosName(work_file, claim.path) != dos::NameError::kNone) std::_Exit(2);
    claim.dos_path = claim.path.Text();
    claim.shown_name = work_file;
    registry_.Add(std::move(claim));
    const Where at = Where::At(3, 0x0010);
    if (table_.OpenOutput(work_file, 1, at) || table_.OpenOutput("A.TXT", 2, at) ||
        table_.OpenOutput("B.TXT", 3, at) || table_.Close(2, at) ||
        table_.OpenOutput("C.TXT", 4, at)) {
      std::_Exit(2);
    }
    if (close_all && table_.CloseAll(at)) std::_Exit(2);
    std::raise(SIGTERM);
  };
  EXPECT_EXIT(end_by_signal(false), ::testing::KilledBySignal(SIGTERM),
              "^modscout: B\\.TXT, C\\.TXT: cut short by signal 15 \\(Terminated\\) while being "
              "written: run modscout again to write it whole\n$");
  EXPECT_EXIT(end_by_signal(true), ::testing::KilledBySignal(SIGTERM), "^$");
}

}  // namespace
}  // namespace modscout
