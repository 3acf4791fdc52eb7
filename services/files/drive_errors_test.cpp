// Drive C:'s refusals as the run-time errors they stand for: a name that
// does not resolve (dos::ResolveDosName mapped by ErrorNumberOf), an entry
// to change that cannot be reached (Drive::EntryOf mapped for the walk to a
// directory).
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drive.h"
#include "dos/names.h"
#include "gtest/gtest.h"
#include "os/file.h"
#include "services/errors/host_errors.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_directory.h"

namespace modscout {
namespace {

namespace fs = std::filesystem;

// The run-time error of resolving `name` into `path`: 0 when it resolves.
int ResolveError(std::string_view name, dos::DosPath& path, bool allow_wildcards = false) {
  return ErrorNumberOf(dos::ResolveDosName(name, path, allow_wildcards));
}

// The run-time error of reaching the entry to change at `host_path`: 0 when
// it is reached.
int EntryError(dos::Drive& drive, const std::string& host_path, os::DirectoryEntry& entry) {
  const int error = drive.EntryOf(host_path, entry);
  return error == 0 ? 0 : ErrorNumberOf(Operation::kDirectory, error);
}

class DriveTest : public testing::HostDirectoryTest {
 protected:
  static dos::DosPath Resolved(const std::string& name) {
    dos::DosPath path;
    EXPECT_EQ(ResolveError(name, path), 0) << name;
    return path;
  }
};

struct ResolveCase {
  std::string name;
  bool wildcards;
  int error;
  std::string text;  // when error is 0
};

TEST(ResolveDosNameTest, NamesResolveToPathTextOrError) {
  const std::vector<ResolveCase> cases = {
      {"", false, 52, ""},
      {"AB.PRG", false, 0, "C:\\AB.PRG"},
      {"ab.prg", false, 0, "C:\\AB.PRG"},
      {"c:ab.prg", false, 0, "C:\\AB.PRG"},
      {"C:\\SUB\\AB.PRG", false, 0, "C:\\SUB\\AB.PRG"},
      {"/sub/ab.prg", false, 0, "C:\\SUB\\AB.PRG"},
      {"sub\\\\ab", false, 0, "C:\\SUB\\AB"},
      {"C:", false, 0, "C:\\"},
      {"\\", false, 0, "C:\\"},
      {".", false, 0, "C:\\"},
      {".\\A\\.\\B", false, 0, "C:\\A\\B"},
      {"SUB\\..\\AB", false, 0, "C:\\AB"},
      {"A\\B\\..\\..\\C", false, 0, "C:\\C"},
      {"AB.", false, 0, "C:\\AB"},
      {"LONGFILENAME.TEXT", false, 0, "C:\\LONGFILE.TEX"},
      {"~1.T~X", false, 0, "C:\\~1.T~X"},
      {"D:AB.PRG", false, 68, ""},
      {"a:\\AB", false, 68, ""},
      {"1:AB", false, 68, ""},
      {"..", false, 64, ""},
      {"\\..\\AB", false, 64, ""},
      {"SUB\\..\\..", false, 64, ""},
      {"A\\B\\..\\..\\..\\C", false, 64, ""},
      {"C:A:B", false, 64, ""},
      {":", false, 64, ""},
      {"A\x01"
       "B",
       false, 64, ""},
      {"A\x1f", false, 64, ""},
      {"*.PRG", false, 64, ""},
      {"A?.PRG", false, 64, ""},
      {"*.PRG", true, 0, "C:\\*.PRG"},
      {"sub\\a?.*", true, 0, "C:\\SUB\\A?.*"},
      {"*\\AB", true, 64, ""},
      {"S?B\\..\\AB", true, 64, ""},
      // Names the host view could never show.
      {".PRG", false, 64, ""},
      {"A.B.C", false, 64, ""},
      {"MY FILE", false, 64, ""},
      {"CAF\xc9", false, 64, ""},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    dos::DosPath path;
    EXPECT_EQ(ResolveError(c.name, path, c.wildcards), c.error);
    if (c.error == 0) {
      EXPECT_EQ(path.Text(), c.text);
    }
  }
}

TEST(ResolveDosNameTest, EveryRefusedCharacterIsBadFileName) {
  for (char refused : std::string("\"+,:;<=>[]|")) {
    const std::string name = std::string("AB") + refused + "C";
    dos::DosPath path;
    EXPECT_EQ(ResolveError(name, path, true), 64) << name;
  }
}

TEST(ResolveDosNameTest, PathTextUpTo129CharactersIsAccepted) {
  std::string name;
  for (int i = 0; i < 12; ++i) name += "\\ABCDEFGH";  // "C:" + 108 characters
  name += "\\ABCDEFGH.EXT";                           // 123
  const std::string longest = name + "\\ABCDE";       // 129
  dos::DosPath path;
  ASSERT_EQ(ResolveError(longest, path), 0);
  EXPECT_EQ(path.Text().size(), 129u);
  EXPECT_EQ(ResolveError(name + "\\ABCDEF", path), 64);
  // Components cut to 8.3 count at their cut length.
  EXPECT_EQ(ResolveError(name + "\\A.XYZW", path), 0);
  EXPECT_EQ(path.Text().size(), 129u);
}

TEST(ResolveDosNameTest, FailureLeavesPathUntouched) {
  dos::DosPath path{{"KEEP"}};
  EXPECT_EQ(ResolveError("A|B", path), 64);
  EXPECT_EQ(path.Text(), "C:\\KEEP");
}

// An entry to change is reached from the start directory down, never
// through a symbolic link.
TEST_F(DriveTest, PlacesOfEntriesToChangeAreReachedWithoutLinks) {
  const testing::TemporaryDirectory outside_directory("dosfs-out");
  const fs::path& outside = outside_directory.root();
  fs::create_directories(root_ / "sub" / "deeper");
  modscout::testing::WriteBytes(root_ / "plain", "x");
  fs::create_directory_symlink(outside, root_ / "linked");
  fs::create_directory_symlink(root_ / "sub", root_ / "sub" / "back");
  dos::Drive drive(root_.string());
  struct Case {
    const char* name;
    int error;
    const char* leaf;
    const char* directory;  // the host directory the place stands in
  };
  const std::vector<Case> cases = {
      {"A.TXT", 0, "A.TXT", ""},          {"SUB\\DEEPER\\A.TXT", 0, "A.TXT", "sub/deeper"},
      {"LINKED", 0, "linked", ""},  // the link itself
      {"LINKED\\A.TXT", 75, "", nullptr}, {"SUB\\BACK\\A.TXT", 75, "", nullptr},
      {"PLAIN\\A.TXT", 76, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string host_path = c.error == 76 ? (root_ / "plain" / "A.TXT").string()
                                                : drive.LocateByName(Resolved(c.name)).host_path;
    os::DirectoryEntry entry;
    EXPECT_EQ(EntryError(drive, host_path, entry), c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(entry.name, c.leaf);
    struct stat expected;
    struct stat found;
    ASSERT_EQ(::stat((root_ / c.directory).c_str(), &expected), 0);
    ASSERT_EQ(::fstat(entry.directory, &found), 0);
    EXPECT_EQ(found.st_ino, expected.st_ino);
  }
  os::DirectoryEntry entry;
  EXPECT_EQ(EntryError(drive, "/elsewhere/A.TXT", entry), 75) << "not on the drive";
}

}  // namespace
}  // namespace modscout
