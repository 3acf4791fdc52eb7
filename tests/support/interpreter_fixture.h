// Test fixture of the built-in interpreter: a scratch directory as drive C:,
// commands run on it, and readers of the listing they write.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dos/interpreter.h"
#include "gtest/gtest.h"
#include "tests/support/scratch_directory.h"

namespace modscout::dos {

namespace fs = std::filesystem;

inline const std::string kHeaderRoot =
    "\r\n Volume in drive C has no label\r\n Directory of  C:\\\r\n\r\n";

// Seconds since the epoch of a local date and time.
inline int64_t LocalTime(int year, int month, int day, int hour, int minute) {
  tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

class InterpreterTest : public testing::HostDirectoryTest {
 protected:
  void SetTime(const std::string& relative, int64_t mtime) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / relative).c_str(), times, 0), 0);
  }
  bool Exists(const std::string& relative) const { return fs::exists(root_ / relative); }

  // Runs a command line on a drive made now (so it sees the fixture) and
  // returns what reached the console.
  std::string Run(const std::string& command_line) {
    if (!drive_) drive_ = std::make_unique<Drive>(root_.string());
    std::string console;
    RunBuiltInCommand(
        command_line, [&](std::string_view bytes) { console += bytes; }, *drive_);
    return console;
  }

  // The names a listing shows, rebuilt from columns 1 to 12 of the lines
  // between its four header lines and its totals.
  static std::vector<std::string> ListedNames(const std::string& listing) {
    std::vector<std::string> names;
    size_t line_start = 0;
    for (int header_line = 0; header_line < 4; ++header_line) {
      const size_t end = listing.find("\r\n", line_start);
      if (end == std::string::npos) return names;
      line_start = end + 2;
    }
    while (true) {
      const size_t end = listing.find("\r\n", line_start);
      if (end == std::string::npos) break;
      const std::string line = listing.substr(line_start, end - line_start);
      line_start = end + 2;
      if (line.find("File(s)") != std::string::npos) break;
      std::string base = line.substr(0, 8);
      base.erase(base.find_last_not_of(' ') + 1);
      std::string extension = line.substr(9, 3);
      extension.erase(extension.find_last_not_of(' ') + 1);
      names.push_back(extension.empty() ? base : base + "." + extension);
    }
    return names;
  }

  // Checks the totals line, whose free space varies, and returns the
  // listing without it.
  static std::string WithoutTotals(const std::string& listing, int files) {
    const size_t start = listing.rfind("\r\n", listing.size() - 3) + 2;
    const std::string totals = listing.substr(start);
    char count[16];
    std::snprintf(count, sizeof count, "%9d", files);
    const std::string prefix = std::string(count) + " File(s) ";
    const std::string suffix = " bytes free\r\n";
    EXPECT_EQ(totals.compare(0, prefix.size(), prefix), 0) << totals;
    EXPECT_GE(totals.size(), prefix.size() + 9 + suffix.size()) << totals;
    EXPECT_EQ(totals.substr(totals.size() - suffix.size()), suffix) << totals;
    const std::string free =
        totals.substr(prefix.size(), totals.size() - prefix.size() - suffix.size());
    EXPECT_EQ(free.find_first_not_of(' '), free.find_first_of("0123456789")) << totals;
    EXPECT_EQ(free.find_first_not_of("0123456789", free.find_first_not_of(' ')), std::string::npos)
        << totals;
    return listing.substr(0, start);
  }

  std::unique_ptr<Drive> drive_;
};

}  // namespace modscout::dos
