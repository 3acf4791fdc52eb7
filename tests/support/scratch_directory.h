// Test fixture: a fresh host directory per test, removed afterwards, with
// helpers to put files into it and read them back.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"

namespace modscout::platform {

class HostDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "modscout-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The host path of `relative` inside the directory.
  std::string Host(const std::string& relative) const { return (root_ / relative).string(); }

  void MakeFile(const std::string& relative, const std::string& bytes = "") const {
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  void MakeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }
  std::string Contents(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path root_;
};

}  // namespace modscout::platform
