// Test helpers of the channel tests: host files the drive knows, the lines a
// channel gives, the reading rules as a plain reference, and a fixture that
// leaves no channel open.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/host/drive_errors.h"
#include "services/run_context.h"
#include "services/text_file.h"
#include "tests/support/host_files.h"
#include "tests/support/printable.h"
#include "tests/support/scratch_run.h"

namespace modscout::testing {

// Makes the program's view of the drive know a host entry made by the test.
inline void NoteHostEntry(const std::string& name) {
  dos::DosPath path;
  ASSERT_EQ(host::ResolveDosName(name, path), 0) << name;
  TheRun().drive().NoteCreated(path);
}

// `name` is a DOS name that is also the host name, relative to drive C:.
inline void WriteHostFile(const std::string& name, const std::string& bytes) {
  WriteBytes(OnRunDrive(name), bytes);
  NoteHostEntry(name);
}

inline void RemoveHostEntry(const std::string& name) {
  std::filesystem::remove_all(OnRunDrive(name));
  dos::DosPath path;
  ASSERT_EQ(host::ResolveDosName(name, path), 0) << name;
  TheRun().drive().NoteRemoved(path);
}

inline std::string ReadHostFile(const std::string& name) { return ReadBytes(OnRunDrive(name)); }

inline std::vector<Text> ReadAllLines(int channel) {
  std::vector<Text> lines;
  while (!AtEnd(channel)) lines.push_back(ReadLine(channel));
  return lines;
}

inline std::vector<Text> LinesOfHostFile(const std::string& bytes) {
  WriteHostFile("LINES.TXT", bytes);
  OpenInput("LINES.TXT", 1);
  std::vector<Text> lines = ReadAllLines(1);
  CloseChannel(1);
  return lines;
}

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

class TextFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(RaisedBy([] { CloseAll(); }), 0);
  }
};

}  // namespace modscout::testing
