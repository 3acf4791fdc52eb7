#include "os/status_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace modscout::os {
namespace {

namespace fs = std::filesystem;

void ExpectSame(const std::optional<EntryStatus>& got, const std::optional<EntryStatus>& want,
                const std::string& name) {
  ASSERT_EQ(got.has_value(), want.has_value()) << name;
  if (!want) return;
  EXPECT_EQ(got->is_directory, want->is_directory) << name;
  EXPECT_EQ(got->size, want->size) << name;
  EXPECT_EQ(got->mtime, want->mtime) << name;
  EXPECT_EQ(got->device, want->device) << name;
  EXPECT_EQ(got->inode, want->inode) << name;
}

class StatusQueueTest : public testing::HostDirectoryTest {
 protected:
  // Files of several sizes, a directory, links to a file and to nothing,
  // and names that are missing, in an order of their own.
  std::vector<std::string> Names(size_t files) {
    std::vector<std::string> names;
    for (size_t i = 0; i < files; ++i) {
      const std::string name = "F" + std::to_string(i) + ".PRG";
      MakeFile(name, std::string(i % 97, 'x'));
      names.push_back(name);
      if (i % 7 == 3) names.push_back("MISSING" + std::to_string(i));
    }
    MakeDirectory("SUB");
    fs::create_symlink(root_ / "F0.PRG", root_ / "LINK.PRG");
    fs::create_symlink(root_ / "nowhere", root_ / "DANGLING");
    names.insert(names.begin(), {"DANGLING", "LINK.PRG", "SUB"});
    std::mt19937 shuffle(29);
    std::shuffle(names.begin() + 3, names.end(), shuffle);
    return names;
  }
};

// Whatever the number of helpers and however names are added and taken
// (up to the queue full, far more names than it holds at once), each name
// taken has the status a lookup of its path by itself gives, in the order
// the names were added.
TEST_F(StatusQueueTest, TakesWhatEachLookupByPathGives) {
  const std::vector<std::string> files = Names(400);
  std::vector<std::string> names;
  for (int round = 0; round < 8; ++round) names.insert(names.end(), files.begin(), files.end());
  std::vector<std::optional<EntryStatus>> want;
  for (const std::string& name : names)
    want.push_back(StatusOrEntryAt(AT_FDCWD, Host(name).c_str()));
  ASSERT_TRUE(want[0].has_value());  // the dangling link as itself
  ASSERT_TRUE(want[1] && !want[1]->is_directory && want[1]->size == 0);
  ASSERT_TRUE(want[2] && want[2]->is_directory);
  std::mt19937 random(1);
  for (size_t helpers : {0, 1, 3, 7}) {
    // Each taken when the queue is full, or at random between the additions.
    for (const bool at_random : {false, true}) {
      StatusQueue queue(root_.string(), helpers);
      size_t taken = 0;
      const auto take = [&] {
        ExpectSame(queue.Take(), want[taken], names[taken]);
        ++taken;
      };
      for (const std::string& name : names) {
        while (queue.Full() || (at_random && !queue.Empty() && random() % 3 == 0)) take();
        queue.Add(name);
      }
      while (!queue.Empty()) take();
      EXPECT_EQ(taken, names.size()) << helpers;
    }
  }
}

// A queue dropped with names not taken stops its helpers; a directory that
// cannot be opened finds nothing in it.
TEST_F(StatusQueueTest, StopsWithNamesLeftAndFindsNothingInAMissingDirectory) {
  const std::vector<std::string> names = Names(600);
  {
    StatusQueue queue(root_.string(), 3);
    for (const std::string& name : names) {
      if (queue.Full()) break;
      queue.Add(name);
    }
    ExpectSame(queue.Take(), StatusOrEntryAt(AT_FDCWD, Host(names[0]).c_str()), names[0]);
  }
  StatusQueue missing(Host("none"), 1);
  for (const std::string& name : names) {
    if (missing.Full()) {
      ASSERT_FALSE(missing.Take().has_value());
    }
    missing.Add(name);
  }
  while (!missing.Empty()) ASSERT_FALSE(missing.Take().has_value());
}

}  // namespace
}  // namespace modscout::os
