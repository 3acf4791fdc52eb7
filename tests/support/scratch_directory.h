// The tests' scratch directories (see temporary_directory.h), and a fixture
// that gives each test a fresh one.
#pragma once

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/host_files.h"
#include "tests/support/temporary_directory.h"

namespace modscout::testing {

// Test fixture: a fresh scratch directory per test.
class HostDirectoryTest : public ::testing::Test {
 protected:
  std::string Host(const std::string& relative) const { return scratch_.Host(relative); }
  void MakeFile(const std::string& relative, const std::string& bytes = "") const {
    scratch_.MakeFile(relative, bytes);
  }
  void MakeDirectory(const std::string& relative) const { scratch_.MakeDirectory(relative); }
  std::string Contents(const std::string& relative) const { return scratch_.Contents(relative); }

  TemporaryDirectory scratch_;
  const std::filesystem::path& root_ = scratch_.root();
};

}  // namespace modscout::testing
