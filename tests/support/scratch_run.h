// A run of its own for each test: drive C: on a fresh scratch directory,
// removed afterwards, the console without a terminal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos/names.h"
#include "services/errors/host_errors.h"
#include "services/run.h"
#include "tests/support/run_time_error.h"
#include "tests/support/temporary_directory.h"

namespace modscout::testing {

class ScratchRun {
 public:
  explicit ScratchRun(std::string_view name = "modscout-test")
      : directory_(name), run_(directory_.root().string()) {}
  ScratchRun(const ScratchRun&) = delete;
  ScratchRun& operator=(const ScratchRun&) = delete;

  Run& run() { return run_; }
  const std::filesystem::path& root() const { return directory_.root(); }
  // The host path of `name` on drive C:: relative to its root, or `name`
  // itself when it is an absolute host path.
  std::string OnDrive(const std::string& name) const {
    return (std::filesystem::path(run_.drive.host_root()) / name).string();
  }
  // Makes the drive know a host entry the test made or removed; `name` is
  // a DOS name that is also the host name.
  void NoteCreated(const std::string& name) {
    dos::DosPath path;
    ASSERT_EQ(dos::ResolveDosName(name, path), dos::NameError::kNone) << name;
    run_.drive.NoteCreated(path);
  }
  void NoteRemoved(const std::string& name) {
    dos::DosPath path;
    ASSERT_EQ(dos::ResolveDosName(name, path), dos::NameError::kNone) << name;
    run_.drive.NoteRemoved(path);
  }

 private:
  TemporaryDirectory directory_;
  Run run_;
};

// Test fixture: a fresh run for each test, with its channel table, console
// and notes at hand.
class ScratchRunTest : public ::testing::Test {
 protected:
  std::string OnDrive(const std::string& name) const { return scratch_.OnDrive(name); }

  ScratchRun scratch_;
  Run& run_ = scratch_.run();
  ChannelTable& files_ = run_.files;
};

}  // namespace modscout::testing
