// The tests' scratch directories: a fresh host directory, removed with all
// it holds when its object goes, with helpers to put files into it and read
// them back. No test changes the process's current directory for it.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace modscout::testing {

// Every byte of a host file; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TemporaryDirectory {
 public:
  // A new directory "<name>-XXXXXX" under the system's temporary directory.
  explicit TemporaryDirectory(std::string_view name = "modscout") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    root_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The host path of `relative` inside the directory.
  std::string Host(const std::string& relative) const { return (root_ / relative).string(); }

  void MakeFile(const std::string& relative, const std::string& bytes = "") const {
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  void MakeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }
  std::string Contents(const std::string& relative) const { return ReadBytes(root_ / relative); }

 private:
  std::filesystem::path root_;
};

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
