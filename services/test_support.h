// Helpers for unit tests: observe the run-time error a service raises
// instead of ending the test program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "services/system.h"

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

// Runs a test program in a fresh directory, which is drive C: for the
// program; removed afterwards. Register it before the first test runs:
//   ::testing::AddGlobalTestEnvironment(new ScratchDirectory("name"));
// Every byte of a host file; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

class ScratchDirectory : public ::testing::Environment {
 public:
  explicit ScratchDirectory(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    std::string pattern = "/tmp/" + name_ + ".XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    ASSERT_EQ(::chdir(pattern.c_str()), 0);
  }
  void TearDown() override {
    if (::chdir("/") == 0) std::filesystem::remove_all(directory_);
  }

 private:
  std::string name_;
  std::string directory_;
};

}  // namespace modscout::testing
