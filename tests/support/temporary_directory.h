// A scratch directory: a fresh host directory, removed with all it holds
// when its object goes, with helpers to put files into it and read them
// back. No test changes the process's current directory for it.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "tests/support/host_files.h"

namespace modscout::testing {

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
    WriteBytes(root_ / relative, bytes);
  }
  void MakeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }
  std::string Contents(const std::string& relative) const { return ReadBytes(root_ / relative); }

 private:
  std::filesystem::path root_;
};

}  // namespace modscout::testing
