// Helpers for the services' unit tests: a run for each test program, on a
// scratch drive, and the run-time error a service raises observed instead of
// ending the test program (tests/support/run_time_error.h).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "services/error_report.h"
#include "services/host/drive_errors.h"
#include "services/run_context.h"
#include "tests/support/run_time_error.h"
#include "tests/support/scratch_directory.h"

namespace modscout::testing {

// A run for the whole test program: drive C: on a fresh scratch directory,
// removed afterwards, the console without a terminal.
class ScratchRun : public ::testing::Environment {
 public:
  explicit ScratchRun(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    directory_ = std::make_unique<TemporaryDirectory>(name_);
    run_ = std::make_unique<ScopedRun>(directory_->root().string());
  }
  void TearDown() override {
    run_.reset();
    directory_.reset();
  }
  const std::filesystem::path& root() const { return directory_->root(); }

 private:
  std::string name_;
  std::unique_ptr<TemporaryDirectory> directory_;
  std::unique_ptr<ScopedRun> run_;
};

// Every test program of the services has a run of its own, set up before
// its first test: the services reach the drive and the console through it.
[[maybe_unused]] inline ::testing::Environment* const kTestProgramRun =
    ::testing::AddGlobalTestEnvironment(new ScratchRun("modscout-test"));

// A service that ends the process inside a test (a real error report or
// program end) leaves exit status 0, which would count as a pass: the test
// program then fails instead. Processes forked by a test are not concerned.
class EndInsideTestGuard : public ::testing::EmptyTestEventListener {
 public:
  static void Install() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndInsideTestGuard);
    std::atexit(&FailIfInsideTest);
  }
  void OnTestStart(const ::testing::TestInfo&) override { RunningIn() = ::getpid(); }
  void OnTestEnd(const ::testing::TestInfo&) override { RunningIn() = 0; }

  // The process a test is running in now, 0 between tests.
  static pid_t& RunningIn() {
    static pid_t pid = 0;
    return pid;
  }
  static void FailIfInsideTest() {
    if (RunningIn() != ::getpid()) return;
    std::fputs("a test ended the test program: counted as a failure\n", stderr);
    std::_Exit(1);
  }
};

[[maybe_unused]] inline const bool kEndInsideTestGuarded = (EndInsideTestGuard::Install(), true);

// The host path of `name` on drive C: of the run installed now: relative to
// its root (the test program's scratch directory), or `name` itself when it
// is an absolute host path.
inline std::string OnRunDrive(const std::string& name) {
  return (std::filesystem::path(TheRun().drive().host_root()) / name).string();
}

}  // namespace modscout::testing
