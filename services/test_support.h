// Helpers for unit tests: observe the run-time error a service raises
// instead of ending the test program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "services/run_context.h"
#include "services/system.h"
#include "tests/support/scratch_directory.h"

namespace modscout::testing {

struct RunTimeError {
  int number;
};

inline void ThrowRunTimeError(int number, Where) { throw RunTimeError{number}; }

// While alive, a failing service throws RunTimeError instead of ending.
class ThrowOnRunTimeError {
 public:
  ThrowOnRunTimeError() { SetErrorHookForTesting(&ThrowRunTimeError); }
  ~ThrowOnRunTimeError() { SetErrorHookForTesting(nullptr); }
};

// The error number that `call` raised, or 0 when it completed.
template <class Call>
int RaisedBy(Call&& call) {
  ThrowOnRunTimeError guard;
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return 0;
}

// Runs a test program with a scratch directory as drive C: of the run,
// removed afterwards. Register it before the first test runs:
//   ::testing::AddGlobalTestEnvironment(new ScratchDirectory("name"));
// The tests of the channels and numbers name their files relative to the
// current directory, so this one scratch directory is also made current.
class ScratchDirectory : public ::testing::Environment {
 public:
  explicit ScratchDirectory(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    directory_ = std::make_unique<TemporaryDirectory>(name_);
    run_ = std::make_unique<ScopedRun>(directory_->root().string());
    ASSERT_EQ(::chdir(directory_->root().c_str()), 0);
  }
  void TearDown() override {
    if (::chdir("/") != 0) return;
    run_.reset();
    directory_.reset();
  }

 private:
  std::string name_;
  std::unique_ptr<TemporaryDirectory> directory_;
  std::unique_ptr<ScopedRun> run_;
};

}  // namespace modscout::testing
