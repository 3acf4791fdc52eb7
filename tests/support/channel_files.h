// Test helpers of the channel tests: a drive C: of the test's own with the
// channels on its files, host files the drive knows, the lines a channel
// gives, the reading rules as a plain reference, and a fixture that leaves
// no channel open.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drive.h"
#include "dos/names.h"
#include "services/errors/where.h"
#include "services/files/channel_table.h"
#include "services/files/work_file_registry.h"
#include "services/text/text.h"
#include "tests/support/host_files.h"
#include "tests/support/printable.h"
#include "tests/support/run_time_error.h"
#include "tests/support/temporary_directory.h"

namespace modscout::testing {

// The reading rules, byte by byte, as plainly as they can be put.
inline std::vector<Text> ReferenceLines(std::string bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<Text> lines;
  size_t i = 0;
  while (i < bytes.size()) {
    Text line;
    while (i < bytes.size()) {
      const char c = bytes[i++];
      if (c == '\r') {
        if (i < bytes.size() && bytes[i] == '\n') ++i;
        break;
      }
      if (c == '\n') break;
      if (c != '\0') line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

// Drive C: on a fresh scratch directory, removed afterwards, the work files
// reserved on it, and the channels on its files.
class ChannelFiles {
 public:
  explicit ChannelFiles(std::string_view name = "modscout-channels") : directory_(name) {}
  ChannelFiles(const ChannelFiles&) = delete;
  ChannelFiles& operator=(const ChannelFiles&) = delete;

  // The host path of `name` on drive C:: relative to its root, or `name`
  // itself when it is an absolute host path.
  std::string OnDrive(const std::string& name) const {
    return (std::filesystem::path(drive_.host_root()) / name).string();
  }

  // Makes the drive know a host entry the test made or removed; `name` is
  // a DOS name that is also the host name.
  void NoteHostEntry(const std::string& name) {
    dos::DosPath path;
    ASSERT_EQ(dos::ResolveDosName(name, path), dos::NameError::kNone) << name;
    drive_.NoteCreated(path);
  }
  void WriteHostFile(const std::string& name, const std::string& bytes) {
    WriteBytes(OnDrive(name), bytes);
    NoteHostEntry(name);
  }
  void RemoveHostEntry(const std::string& name) {
    std::filesystem::remove_all(OnDrive(name));
    dos::DosPath path;
    ASSERT_EQ(dos::ResolveDosName(name, path), dos::NameError::kNone) << name;
    drive_.NoteRemoved(path);
  }
  std::string ReadHostFile(const std::string& name) const { return ReadBytes(OnDrive(name)); }

  // The next line of the channel, as a text of its own.
  Text ReadLine(int channel, Where where = Where::current()) {
    Text line;
    files_.ReadLine(channel, line, where);
    return line;
  }
  std::vector<Text> ReadAllLines(int channel) {
    std::vector<Text> lines;
    while (!files_.AtEnd(channel)) lines.push_back(ReadLine(channel));
    return lines;
  }
  // Every line of the file, read on channel 1.
  std::vector<Text> LinesOf(const std::string& name) {
    files_.OpenInput(name, 1);
    std::vector<Text> lines = ReadAllLines(1);
    files_.CloseChannel(1);
    return lines;
  }
  std::vector<Text> LinesOfHostFile(const std::string& bytes) {
    WriteHostFile("LINES.TXT", bytes);
    return LinesOf("LINES.TXT");
  }

 protected:
  TemporaryDirectory directory_;
  dos::Drive drive_{directory_.root().string()};
  WorkFileRegistry registry_;
  ChannelTable files_{drive_, registry_};
};

// Test fixture: channels of the test's own, every one closed without a
// failure at the end.
class TextFileTest : public ::testing::Test, protected ChannelFiles {
 protected:
  void TearDown() override {
    EXPECT_EQ(RaisedBy([this] { files_.CloseAll(); }), 0);
  }
};

}  // namespace modscout::testing
