#include "dos/drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/temporary_directory.h"

namespace modscout::dos {
namespace {

namespace fs = std::filesystem;

// Plain 8.3 names of several base and extension lengths.
std::string PlainName(int i) {
  static const char* const kExtensions[] = {"", ".A", ".PRG", ".Z1"};
  // The number makes the base unique and i % 4 picks the extension: 4 gives N4, 5 gives N5.A, 6
  // gives N6.PRG and 7 gives N7.Z1. Numbers of up to seven digits keep the base within 8
  // characters, so no alias is needed.
  return "N" + std::to_string(i) + kExtensions[i % 4];
}

// Listing order: by base name, then by extension.
bool ListingLess(const std::string& a, const std::string& b) {
  // Comparing whole strings would give another order: '-' sorts before '.', so A-B.PRG would come
  // before A.DIR, while by fields the base A comes before A-B. Without a dot, find gives npos, the
  // first substr takes the whole name and the extension is empty.
  auto fields = [](const std::string& name) {
    const size_t dot = name.find('.');
    return std::make_pair(name.substr(0, dot),
                          dot == std::string::npos ? "" : name.substr(dot + 1));
  };
  return fields(a) < fields(b);
}

// Every entry a walk of the directory visits, in the order visited.
std::vector<DosEntry> Listed(Drive& drive, const DosPath& directory) {
  std::vector<DosEntry> entries;
  drive.ForEachMatchingEntry(directory, "???????????",
                             [&](const DosEntry& entry) { entries.push_back(entry); });
  return entries;
}

class HostDirectory : public testing::HostDirectoryTest {
 protected:
  static DosPath Resolved(const std::string& name) {
    DosPath path;
    // EXPECT and not ASSERT, since ASSERT returns without a value and so fits void functions only.
    // A bad name fails the test, yet the caller still gets a path.
    EXPECT_EQ(ResolveDosName(name, path), NameError::kNone) << name;
    return path;
  }

  // DOS name -> host name for every entry of a directory.
  std::map<std::string, std::string> Names(Drive& drive, const std::string& dir = "\\") {
    std::map<std::string, std::string> names;
    for (const DosEntry& entry : Listed(drive, Resolved(dir))) {
      names[entry.dos_name] = entry.host_name;
    }
    return names;
  }
};

TEST_F(HostDirectory, ComponentsMatchHostNamesWithoutRegardToCase) {
  MakeDirectory("Sub");
  MakeFile("Sub/File.Prg", "x");
  MakeFile("readme.txt");
  Drive drive(root_.string());

  HostLocation file = drive.Locate(Resolved("sub\\file.prg"));
  EXPECT_EQ(file.found, Found::kFile);
  EXPECT_EQ(file.host_path, Host("Sub/File.Prg"));

  EXPECT_EQ(drive.Locate(Resolved("README.TXT")).host_path, Host("readme.txt"));
  EXPECT_EQ(drive.Locate(Resolved("SUB")).found, Found::kDirectory);
  EXPECT_EQ(drive.Locate(DosPath{}).found, Found::kDirectory);
  EXPECT_EQ(drive.Locate(DosPath{}).host_path, root_.string());
}

TEST_F(HostDirectory, HostNamesGetTheirDosNames) {
  const std::vector<std::pair<std::string, std::string>> host_to_dos = {
      {"plain.prg", "PLAIN.PRG"},
      {"longfilename.text", "LONGFI~1"},
      {"longfilesystem.text", "LONGFI~2"},
      {"longfiles.txt", "LONGFI~1.TXT"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"my file.txt", "MYFILE~1.TXT"},
      {"a+b.c", "AB~1.C"},
      {"caf\xc3\xa9.txt", "CAF~1.TXT"},
      {"trailing.", "TRAILI~1"},
      {"+++", "~1"},
      {"toolong.html", "TOOLON~1"},
      // A visible name that an alias would otherwise take.
      {"SKIPPE~1.TXT", "SKIPPE~1.TXT"},
      {"skipped_name.txt", "SKIPPE~2.TXT"},
  };
  for (const auto& [host, dos] : host_to_dos) MakeFile(host);
  Drive drive(root_.string());
  const auto names = Names(drive);
  ASSERT_EQ(names.size(), host_to_dos.size());
  for (const auto& [host, dos] : host_to_dos) {
    SCOPED_TRACE(host + " as " + dos);
    ASSERT_TRUE(names.count(dos));
    EXPECT_EQ(names.at(dos), host);
    EXPECT_EQ(drive.Locate(Resolved(dos)).host_path, Host(host));
  }
}

TEST_F(HostDirectory, AliasNumbersPastNineShortenTheBase) {
  for (int i = 0; i < 11; ++i) MakeFile("verylongname" + std::to_string(100 + i) + ".txt");
  Drive drive(root_.string());
  const auto names = Names(drive);
  EXPECT_EQ(names.at("VERYLO~1.TXT"), "verylongname100.txt");
  EXPECT_EQ(names.at("VERYLO~9.TXT"), "verylongname108.txt");
  EXPECT_EQ(names.at("VERYL~10.TXT"), "verylongname109.txt");
  EXPECT_EQ(names.at("VERYL~11.TXT"), "verylongname110.txt");
}

TEST_F(HostDirectory, ShortenedAliasesOfDifferentGroupsStayDistinct) {
  // Ten names whose base has the valid characters ABCDE, and ten whose
  // base starts ABCDEF: the tenth of both would be ABCDE~10.TXT.
  const std::vector<std::string> short_group = {"a bcde",  "a+bcde", "a  bcde", "ab cde", "ab+cde",
                                                "ab  cde", "abc de", "abc+de",  "abcd e", "abcd+e"};
  for (const std::string& base : short_group) MakeFile(base + ".txt");
  for (int i = 0; i < 10; ++i) MakeFile("abcdefgh" + std::to_string(i) + ".txt");
  Drive drive(root_.string());
  const auto names = Names(drive);
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(names.at("ABCDE~10.TXT"), "abcd+e.txt");
  EXPECT_EQ(names.at("ABCDEF~9.TXT"), "abcdefgh8.txt");
  EXPECT_EQ(names.at("ABCDE~11.TXT"), "abcdefgh9.txt");
}

TEST_F(HostDirectory, CaseTwinsFirstInByteOrderKeepsTheName) {
  MakeFile("foo.txt", "lower");
  MakeFile("Foo.txt", "mixed");
  MakeFile("FOO.TXT", "upper");
  Drive drive(root_.string());
  const auto names = Names(drive);
  EXPECT_EQ(names.at("FOO.TXT"), "FOO.TXT");
  EXPECT_EQ(names.at("FOO~1.TXT"), "Foo.txt");
  EXPECT_EQ(names.at("FOO~2.TXT"), "foo.txt");
}

TEST_F(HostDirectory, HiddenHostNamesAreNeverSeen) {
  MakeFile(".hidden");
  MakeDirectory(".git");
  MakeFile("shown");
  Drive drive(root_.string());
  const auto names = Names(drive);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.begin()->first, "SHOWN");
  EXPECT_EQ(drive.Locate(Resolved("HIDDEN")).found, Found::kMissing);
  EXPECT_EQ(drive.Locate(Resolved("GIT\\CONFIG")).found, Found::kPathMissing);
}

TEST_F(HostDirectory, MissingFileIsCreatedUnderItsNameInCapitals) {
  MakeDirectory("sub");
  Drive drive(root_.string());
  HostLocation location = drive.Locate(Resolved("sub\\new.txt"));
  EXPECT_EQ(location.found, Found::kMissing);
  EXPECT_EQ(location.host_path, Host("sub/NEW.TXT"));
}

TEST_F(HostDirectory, MissingOrFileDirectoryIsPathMissing) {
  MakeFile("a.txt");
  Drive drive(root_.string());
  EXPECT_EQ(drive.Locate(Resolved("NOSUCH\\A.TXT")).found, Found::kPathMissing);
  EXPECT_EQ(drive.Locate(Resolved("A.TXT\\B.TXT")).found, Found::kPathMissing);
  EXPECT_EQ(drive.Locate(Resolved("NOSUCH")).found, Found::kMissing);
  EXPECT_TRUE(Listed(drive, Resolved("NOSUCH")).empty());
  EXPECT_TRUE(Listed(drive, Resolved("A.TXT")).empty());
}

TEST_F(HostDirectory, NoteCreatedMakesANewFileVisibleWithoutRescan) {
  MakeFile("old.txt");
  Drive drive(root_.string());
  const DosPath created = Resolved("NEW.TXT");
  const HostLocation location = drive.Locate(created);
  ASSERT_EQ(location.found, Found::kMissing);
  testing::WriteBytes(location.host_path, "abc");
  // Someone else's file, made behind the drive's back, is not picked up.
  MakeFile("OTHER.TXT");

  drive.NoteCreated(created);
  EXPECT_EQ(drive.Locate(created).found, Found::kFile);
  auto names = Names(drive);
  EXPECT_EQ(names.count("NEW.TXT"), 1u);
  EXPECT_EQ(names.count("OTHER.TXT"), 0u);

  // A fresh drive scans and sees both.
  Drive fresh(root_.string());
  names = Names(fresh);
  EXPECT_EQ(names.count("NEW.TXT"), 1u);
  EXPECT_EQ(names.count("OTHER.TXT"), 1u);
}

// The drive tells which entries were ordinary files when their directory
// was read: not a link, a directory or a special file; a file it is told
// was made since is one, a name it does not know is not known to be one.
TEST_F(HostDirectory, EntriesListedAsOrdinaryFilesAreToldSo) {
  MakeFile("plain.prg");
  MakeFile("target.prg");
  fs::create_symlink("target.prg", root_ / "link.prg");
  ASSERT_EQ(::mkfifo((root_ / "FIFO.PRG").c_str(), 0666), 0);
  fs::create_directory(root_ / "dir.prg");
  Drive drive(root_.string());
  std::string host_path;
  for (const auto& [name, ordinary] :
       std::vector<std::pair<std::string, bool>>{{"PLAIN.PRG", true},
                                                 {"TARGET.PRG", true},
                                                 {"LINK.PRG", false},
                                                 {"FIFO.PRG", false},
                                                 {"DIR.PRG", false},
                                                 {"NEW.PRG", false}}) {
    SCOPED_TRACE(name);
    bool listed_ordinary = !ordinary;
    drive.LocateByName(Resolved(name), host_path, Use::kRead, &listed_ordinary);
    EXPECT_EQ(listed_ordinary, ordinary);
  }
  // The FIFO removed and an ordinary file made under its name, by this run.
  fs::remove(root_ / "FIFO.PRG");
  drive.NoteRemoved(Resolved("FIFO.PRG"));
  MakeFile("FIFO.PRG");
  drive.NoteCreated(Resolved("FIFO.PRG"));
  bool listed_ordinary = false;
  ASSERT_EQ(drive.LocateByName(Resolved("FIFO.PRG"), host_path, Use::kChange, &listed_ordinary),
            Found::kFile);
  EXPECT_TRUE(listed_ordinary);
}

TEST_F(HostDirectory, NoteRemovedFreesAnAliasForANewFile) {
  MakeFile("longername.txt");
  Drive drive(root_.string());
  const DosPath alias = Resolved("LONGER~1.TXT");
  const HostLocation before = drive.Locate(alias);
  ASSERT_EQ(before.found, Found::kFile);
  ASSERT_EQ(::unlink(before.host_path.c_str()), 0);
  drive.NoteRemoved(alias);

  // Creating the name now makes a file of that name, not the old host one.
  const HostLocation after = drive.Locate(alias);
  EXPECT_EQ(after.found, Found::kMissing);
  EXPECT_EQ(after.host_path, Host("LONGER~1.TXT"));
  EXPECT_TRUE(Names(drive).empty());
}

// A file to change is reached by a name of its own only: a leaf that is just
// another file's alias stands for a new file of that very name, a name in
// another case (or the twin that keeps it) for the file itself.
TEST_F(HostDirectory, AFileToChangeIsReachedByItsOwnNameOnly) {
  MakeDirectory("Sub");
  for (const char* name :
       {"customer_list.txt", "a.txt", "FOO.TXT", "foo.txt", "Sub/notes.text", "plain.prg"}) {
    MakeFile(name);
  }
  Drive drive(root_.string());
  struct Case {
    std::string dos_name;
    std::string read_host;    // what reading opens
    Found change_found;       // what a change finds
    std::string change_host;  // and where it acts
  };
  const std::vector<Case> cases = {
      {"CUSTOM~1.TXT", "customer_list.txt", Found::kMissing, "CUSTOM~1.TXT"},
      {"A.TXT", "a.txt", Found::kFile, "a.txt"},
      {"FOO.TXT", "FOO.TXT", Found::kFile, "FOO.TXT"},
      {"FOO~1.TXT", "foo.txt", Found::kMissing, "FOO~1.TXT"},
      {"PLAIN.PRG", "plain.prg", Found::kFile, "plain.prg"},
      {"SUB\\NOTES~1", "Sub/notes.text", Found::kMissing, "Sub/NOTES~1"},
      {"NEW.TXT", "NEW.TXT", Found::kMissing, "NEW.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_name);
    const DosPath path = Resolved(c.dos_name);
    EXPECT_EQ(drive.Locate(path).host_path, Host(c.read_host));
    for (const HostLocation& change :
         {drive.Locate(path, Use::kChange), drive.LocateByName(path, Use::kChange)}) {
      EXPECT_EQ(change.found, c.change_found);
      EXPECT_EQ(change.host_path, Host(c.change_host));
    }
  }
}

// A file made under a name that was another file's alias takes the name;
// that file moves on to the first alias no name holds, and every name still
// leads to its own file.
TEST_F(HostDirectory, AFileMadeUnderAnAliasTakesItAndTheAliasMovesOn) {
  MakeFile("customer_list.txt", "list");
  MakeFile("customer_notes.txt", "notes");
  MakeFile("a.txt", "a");
  Drive drive(root_.string());
  ASSERT_EQ(Names(drive).at("CUSTOM~1.TXT"), "customer_list.txt");
  ASSERT_EQ(Names(drive).at("CUSTOM~2.TXT"), "customer_notes.txt");

  const DosPath report = Resolved("CUSTOM~1.TXT");
  const HostLocation location = drive.LocateByName(report, Use::kChange);
  ASSERT_EQ(location.found, Found::kMissing);
  testing::WriteBytes(location.host_path, "report");
  drive.NoteCreated(report);
  // A name that is the file's own in another case stays that file's.
  drive.NoteCreated(Resolved("A.TXT"));

  const std::map<std::string, std::string> expected = {{"A.TXT", "a.txt"},
                                                       {"CUSTOM~1.TXT", "CUSTOM~1.TXT"},
                                                       {"CUSTOM~2.TXT", "customer_notes.txt"},
                                                       {"CUSTOM~3.TXT", "customer_list.txt"}};
  EXPECT_EQ(Names(drive), expected);
  for (const auto& [dos, host] : expected) {
    SCOPED_TRACE(dos);
    EXPECT_EQ(drive.Locate(Resolved(dos)).host_path, Host(host));
    const bool own = dos == "A.TXT" || dos == "CUSTOM~1.TXT";
    EXPECT_EQ(drive.Locate(Resolved(dos), Use::kChange).found,
              own ? Found::kFile : Found::kMissing);
  }
  EXPECT_EQ(Contents("customer_list.txt"), "list");

  // Removed again, the name is free; the other file keeps its new alias.
  ASSERT_EQ(::unlink(location.host_path.c_str()), 0);
  drive.NoteRemoved(report);
  EXPECT_EQ(Names(drive).count("CUSTOM~1.TXT"), 0u);
  EXPECT_EQ(Names(drive).at("CUSTOM~3.TXT"), "customer_list.txt");
}

TEST_F(HostDirectory, NotesInSubdirectoriesKeepTheirOwnMap) {
  MakeDirectory("Sub");
  MakeFile("Sub/keep.txt");
  Drive drive(root_.string());
  const DosPath created = Resolved("SUB\\NEW.TXT");
  const HostLocation location = drive.Locate(created);
  ASSERT_EQ(location.host_path, Host("Sub/NEW.TXT"));
  testing::WriteBytes(location.host_path, "");
  drive.NoteCreated(created);
  drive.NoteRemoved(Resolved("SUB\\KEEP.TXT"));
  const auto names = Names(drive, "SUB");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.begin()->first, "NEW.TXT");
  EXPECT_EQ(Names(drive).size(), 1u);  // the root still holds SUB only
}

TEST_F(HostDirectory, ListGivesSizesTimesKindsInDosNameOrder) {
  MakeFile("b.prg", "12345");
  MakeFile("ab.prg", "1");
  MakeFile("a-b.prg");
  MakeFile("ab");
  MakeDirectory("A.DIR");
  const timespec times[2] = {{0, UTIME_OMIT}, {607781100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Host("b.prg").c_str(), times, 0), 0);
  Drive drive(root_.string());

  const std::vector<DosEntry> entries = Listed(drive, DosPath{});
  std::vector<std::string> order;
  for (const DosEntry& entry : entries) order.push_back(entry.dos_name);
  // By base name, then by extension: a shorter base sorts first.
  EXPECT_EQ(order, (std::vector<std::string>{"A.DIR", "A-B.PRG", "AB", "AB.PRG", "B.PRG"}));
  EXPECT_TRUE(entries[0].is_directory);
  EXPECT_EQ(entries[0].size, 0u);
  EXPECT_FALSE(entries[4].is_directory);
  EXPECT_EQ(entries[4].size, 5u);
  EXPECT_EQ(entries[4].mtime, 607781100);
  EXPECT_EQ(entries[4].host_name, "b.prg");
}

// The host's file system with a count of the entries looked up, and a
// directory listing that can be refused.
class CountingFileSystem : public HostFileSystem {
 public:
  void ListNames(const std::string& host_directory, const NameTaker& take) override {
    ++listings;
    HostFileSystem::ListNames(host_directory, take);
  }
  std::optional<HostStatus> Status(const std::string& host_path) override {
    looked_up.push_back(fs::path(host_path).filename().string());
    return HostFileSystem::Status(host_path);
  }
  // Lookups ahead are made one by one, each counted.
  std::unique_ptr<Lookups> LookUpEach(const std::string& host_directory) override {
    return FileSystem::LookUpEach(host_directory);
  }
  int listings = 0;
  std::vector<std::string> looked_up;
};

// A walk with a pattern asks the host about the matching entries alone,
// and a directory's names are not read from the host again.
TEST_F(HostDirectory, FilteredWalkLooksUpTheWantedEntriesOnly) {
  for (const char* name : {"a.prg", "b.txt", "c.prg", "d.dat"}) MakeFile(name);
  CountingFileSystem host;
  Drive drive(root_.string(), &host);
  std::vector<std::string> visited;
  const std::string_view wanted = "????????PRG";
  drive.ForEachMatchingEntry(DosPath{}, wanted,
                             [&](const DosEntry& entry) { visited.push_back(entry.dos_name); });
  EXPECT_EQ(visited, (std::vector<std::string>{"A.PRG", "C.PRG"}));
  EXPECT_EQ(host.looked_up, (std::vector<std::string>{"a.prg", "c.prg"}));
  const int listings = host.listings;
  EXPECT_GT(listings, 0);
  drive.ForEachMatchingEntry(DosPath{}, wanted, [](const DosEntry&) {});
  EXPECT_EQ(host.listings, listings);
}

TEST_F(HostDirectory, SymbolicLinksAreFollowed) {
  const testing::TemporaryDirectory outside_directory("dosfs-out");
  const fs::path& outside = outside_directory.root();
  testing::WriteBytes(outside / "inside.txt", "data");
  fs::create_directory_symlink(outside, root_ / "linked");
  fs::create_symlink(outside / "inside.txt", root_ / "file.lnk");
  fs::create_symlink(root_ / "nowhere", root_ / "dangling");
  Drive drive(root_.string());

  EXPECT_EQ(drive.Locate(Resolved("LINKED")).found, Found::kDirectory);
  EXPECT_EQ(drive.Locate(Resolved("LINKED\\INSIDE.TXT")).found, Found::kFile);
  EXPECT_EQ(drive.Locate(Resolved("FILE.LNK")).found, Found::kFile);
  EXPECT_EQ(drive.Locate(Resolved("DANGLING")).found, Found::kMissing);
  const auto entries = Listed(drive, DosPath{});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].dos_name, "FILE.LNK");
  EXPECT_EQ(entries[1].size, 4u);
  EXPECT_TRUE(entries[2].is_directory);
}

TEST_F(HostDirectory, EntriesTellOneFileFromAnother) {
  MakeFile("one.txt");
  MakeFile("two.txt");
  ASSERT_EQ(::link(Host("one.txt").c_str(), Host("same.txt").c_str()), 0);
  Drive drive(root_.string());
  const auto entries = Listed(drive, DosPath{});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].dos_name, "SAME.TXT");
  EXPECT_EQ(entries[0].device, entries[1].device);
  EXPECT_EQ(entries[0].inode, entries[1].inode);
  EXPECT_NE(entries[0].inode, entries[2].inode);
}

class ManyNames : public HostDirectory {
 protected:
  // Makes the file a missing name resolves to and notes it, as the
  // program does for a file it creates.
  void CreateNoted(Drive& drive, const std::string& name) {
    const DosPath path = Resolved(name);
    const HostLocation location = drive.Locate(path);
    ASSERT_EQ(location.found, Found::kMissing) << name;
    testing::WriteBytes(location.host_path, "x");
    drive.NoteCreated(path);
  }
  void RemoveNoted(Drive& drive, const std::string& name) {
    const DosPath path = Resolved(name);
    const HostLocation location = drive.Locate(path);
    ASSERT_EQ(location.found, Found::kFile) << name;
    ASSERT_EQ(::unlink(location.host_path.c_str()), 0) << name;
    drive.NoteRemoved(path);
  }
};

TEST_F(ManyNames, NamesNotedInBulkStayFoundAndInOrder) {
  // Plain, small-letter and aliased host names to begin with.
  for (int i = 0; i < 300; ++i) MakeFile(PlainName(i));
  for (int i = 0; i < 100; ++i) MakeFile("low" + std::to_string(i) + ".prg");
  for (int i = 0; i < 20; ++i) MakeFile("long name " + std::to_string(100 + i) + ".txt");
  Drive drive(root_.string());
  std::map<std::string, std::string> expected = Names(drive);
  ASSERT_EQ(expected.size(), 420u);
  ASSERT_EQ(expected.at("LOW7.PRG"), "low7.prg");
  ASSERT_EQ(expected.at("LONGN~20.TXT"), "long name 119.txt");

  // More new names than two merges' worth, noted in no particular order.
  std::vector<int> created(2600);
  std::iota(created.begin(), created.end(), 1000);
  std::shuffle(created.begin(), created.end(), std::mt19937(7));
  for (int i : created) {
    CreateNoted(drive, PlainName(i));
    expected[PlainName(i)] = PlainName(i);
  }
  // A third of the plain names go, old and new, and half of those come back.
  std::vector<std::string> gone;
  for (int i = 0; i < 3600; ++i) {
    if ((i >= 300 && i < 1000) || i % 3 != 0) continue;
    RemoveNoted(drive, PlainName(i));
    if (i % 2 == 0) {
      CreateNoted(drive, PlainName(i));
    } else {
      expected.erase(PlainName(i));
      gone.push_back(PlainName(i));
    }
  }

  for (const auto& [dos, host] : expected) {
    SCOPED_TRACE(dos);
    const HostLocation location = drive.Locate(Resolved(dos));
    EXPECT_EQ(location.found, Found::kFile);
    EXPECT_EQ(location.host_path, Host(host));
  }
  for (const std::string& name : gone) {
    SCOPED_TRACE(name);
    EXPECT_EQ(drive.Locate(Resolved(name)).found, Found::kMissing);
  }
  std::vector<std::string> listed;
  for (const DosEntry& entry : Listed(drive, DosPath{})) listed.push_back(entry.dos_name);
  std::vector<std::string> in_order;
  for (const auto& [dos, host] : expected) in_order.push_back(dos);
  std::sort(in_order.begin(), in_order.end(), ListingLess);
  EXPECT_EQ(listed, in_order);
  // What a fresh scan of the directory finds.
  Drive fresh(root_.string());
  EXPECT_EQ(Names(fresh), expected);
}

TEST_F(ManyNames, AWalkMayRemoveWhatItVisitsAndCreateNames) {
  for (int i = 0; i < 1500; ++i) MakeFile(PlainName(i));
  Drive drive(root_.string());
  for (int i = 1500; i < 1600; ++i) CreateNoted(drive, PlainName(i));
  std::vector<std::string> visited;
  drive.ForEachMatchingEntry(DosPath{}, "???????????", [&](const DosEntry& entry) {
    visited.push_back(entry.dos_name);
    RemoveNoted(drive, entry.dos_name);
    // More names than the tail of new names holds, all listed after N...
    if (visited.size() <= 1100) CreateNoted(drive, "NEW" + std::to_string(visited.size()));
  });
  EXPECT_EQ(visited.size(), 1600u);  // every old name once, none of the new
  EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end(), ListingLess));
  EXPECT_EQ(std::adjacent_find(visited.begin(), visited.end()), visited.end());
  const auto names = Names(drive);
  EXPECT_EQ(names.size(), 1100u);
  EXPECT_EQ(names.count("NEW1"), 1u);
  EXPECT_EQ(names.count("NEW1100"), 1u);
  EXPECT_EQ(names.begin()->first.substr(0, 3), "NEW");
}

// A listing looks its entries up ahead, a window at a time and on several
// threads: it gives what the walk in turn gives, in the same order, across
// the windows' borders, dangling links and directories included.
TEST_F(ManyNames, AListingGivesWhatTheWalkGives) {
  for (int i = 0; i < 4300; ++i) MakeFile(PlainName(i), std::string(i % 7, 'x'));
  for (int i = 0; i < 5; ++i) MakeDirectory("dir" + std::to_string(i) + ".prg");
  fs::create_symlink(root_ / "nowhere", root_ / "dangling.prg");
  fs::create_symlink(root_ / PlainName(2), root_ / "linked.prg");
  const timespec times[2] = {{0, UTIME_OMIT}, {607781100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Host(PlainName(9)).c_str(), times, 0), 0);
  Drive drive(root_.string());
  const auto fields = [](const DosEntry& entry) {
    return std::make_tuple(entry.dos_name, entry.host_name, entry.is_directory, entry.size,
                           entry.mtime, entry.device, entry.inode);
  };
  for (const std::string pattern : {"???????????", "????????PRG"}) {
    SCOPED_TRACE(pattern);
    std::vector<decltype(fields(DosEntry()))> walked;
    std::vector<decltype(fields(DosEntry()))> listed;
    drive.ForEachMatchingEntry(DosPath{}, pattern,
                               [&](const DosEntry& entry) { walked.push_back(fields(entry)); });
    drive.ListMatchingEntries(DosPath{}, pattern,
                              [&](const DosEntry& entry) { listed.push_back(fields(entry)); });
    EXPECT_GT(walked.size(), 1000u);
    EXPECT_EQ(listed, walked);
  }
  // Seen through a host that looks up one entry at a time.
  CountingFileSystem host;
  Drive counted(root_.string(), &host);
  std::vector<std::string> names;
  counted.ListMatchingEntries(DosPath{}, "????????PRG",
                              [&](const DosEntry& entry) { names.push_back(entry.dos_name); });
  EXPECT_EQ(host.looked_up.size(), names.size());
  EXPECT_TRUE(std::find(names.begin(), names.end(), "DANGLING.PRG") != names.end());
}

}  // namespace
}  // namespace modscout::dos
