/*
 * Checks that an installed run's drive keeps the root it was given.
 */
#include "services/run_context.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace modscout {
namespace {

namespace fs = std::filesystem;

TEST(RunDriveTest, IsTheDriveOfTheRunInstalled) {
  ScopedRun run(fs::current_path().string());
  EXPECT_EQ(TheRun().drive().host_root(), fs::current_path().string());
  // Both calls must reach one object, not copies.
  EXPECT_EQ(&TheRun().drive(), &TheRun().drive());
}

}  // namespace
}  // namespace modscout
