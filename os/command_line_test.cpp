/*
 * Runs ScanCommandLine on short lists of words and checks what it reports: the words kept, the
 * option that ended the scan, or the one refused. The tests go through ScanOf, which builds the
 * argv, scans it against kOptions and copies the words found into a Scan. getopt_long keeps
 * process-wide state and reads the environment, so scans made one after the other and a set
 * POSIXLY_CORRECT are tried too.
 */
#include "os/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace modscout::os {
namespace {

constexpr std::array<OptionName, 2> kOptions = {{{'h', "help"}, {'V', "version"}}};

// Compare `words`, not result.words: the latter points into the strings ScanOf was handed, which
// do not outlive the call.
struct Scan {
  ScannedCommandLine result;
  std::vector<std::string> words;
};

// Scans "modscout" and `words`, and checks that argv is left as it was.
Scan ScanOf(std::vector<std::string> words) {
  // argv points into the buffers of `words`, so a change made through it shows only against a
  // copy.
  std::vector<std::string> kept = words;
  std::vector<char*> argv = {const_cast<char*>("modscout")};
  for (std::string& word : words) argv.push_back(word.data());
  Scan scan;
  scan.result = ScanCommandLine(static_cast<int>(argv.size()), argv.data(), kOptions);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(argv[i + 1], kept[i]) << "argv changed";
  for (const char* word : scan.result.words) scan.words.emplace_back(word);
  return scan;
}

TEST(ScanCommandLine, WordsWithoutOptionsComeBackAsTheyStand) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"*.prg"},
      {"a.prg", "b.prg", "c.prg"},
      {" -x", "*.prg "},  // a word beginning with a blank is no option
      {"-"},
      {"", "x", ""},
  };
  for (const auto& words : cases) {
    const Scan scan = ScanOf(words);
    EXPECT_EQ(scan.result.option, 0);
    EXPECT_EQ(scan.result.refused, "");
    EXPECT_EQ(scan.words, words);
  }
}

TEST(ScanCommandLine, DoubleDashEndsTheOptionsAndIsLeftOut) {
  struct Case {
    std::vector<std::string> given, words;
  };
  // Only the first "--" is dropped. In the last case a and b come back one by one during the scan,
  // and c is picked up after it ends.
  const std::vector<Case> cases = {
      {{"--", "-A.PRG"}, {"-A.PRG"}},
      {{"a", "--", "-h", "--bogus"}, {"a", "-h", "--bogus"}},
      {{"--", "--"}, {"--"}},
      {{"--"}, {}},
      {{"a", "b", "--", "c"}, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    const Scan scan = ScanOf(c.given);
    EXPECT_EQ(scan.result.option, 0);
    EXPECT_EQ(scan.result.refused, "");
    EXPECT_EQ(scan.words, c.words);
  }
}

TEST(ScanCommandLine, TheFirstOptionDecidesWhereverItStands) {
  struct Case {
    std::vector<std::string> given;
    char option;
    std::string refused, refused_word;
    bool value_given;
  };
  // "-hx" gives h before x is looked at, while "-xh" is refused at x. "--help=" counts as a value
  // given though nothing follows the sign; "--bogus=1" does not, its name being unknown.
  const std::vector<Case> cases = {
      {{"-h"}, 'h', "", "", false},
      {{"--help"}, 'h', "", "", false},
      {{"--he"}, 'h', "", "", false},
      {{"--v"}, 'V', "", "", false},
      {{"*.prg", "x", "-V"}, 'V', "", "", false},
      {{"-hx"}, 'h', "", "", false},
      {{"-h", "--bogus"}, 'h', "", "", false},
      {{"--bogus"}, 0, "--bogus", "--bogus", false},
      {{"*.prg", "--bogus=1", "-h"}, 0, "--bogus=1", "--bogus=1", false},
      {{"--HELP"}, 0, "--HELP", "--HELP", false},
      {{"---help"}, 0, "---help", "---help", false},
      {{"--help="}, 0, "--help=", "--help=", true},
      {{"--version=2"}, 0, "--version=2", "--version=2", true},
      {{"-xh"}, 0, "-x", "-xh", false},
      {{"-hV"}, 'h', "", "", false},
      {{"-v"}, 0, "-v", "-v", false},
      {{"a", "-A.PRG"}, 0, "-A", "-A.PRG", false},
  };
  for (const Case& c : cases) {
    std::string given;
    for (const std::string& word : c.given) given += "[" + word + "]";
    SCOPED_TRACE(given);
    const Scan scan = ScanOf(c.given);
    EXPECT_EQ(scan.result.option, c.option);
    EXPECT_EQ(scan.result.refused, c.refused);
    EXPECT_EQ(scan.result.refused_word, c.refused_word);
    EXPECT_EQ(scan.result.value_given, c.value_given);
  }
}

TEST(ScanCommandLine, AScanStartsAfreshEachTime) {
  // getopt_long keeps its place between calls; each scan begins anew, also
  // after one that ended inside a word of letters.
  EXPECT_EQ(ScanOf({"-xV"}).result.refused, "-x");
  EXPECT_EQ(ScanOf({"-V"}).result.option, 'V');
  // The scan before leaves optind at 2; carried over, it would skip "a" and give only "b".
  EXPECT_EQ(ScanOf({"a", "b"}).words, (std::vector<std::string>{"a", "b"}));
}

TEST(ScanCommandLine, PosixlyCorrectChangesNothing) {
  ::setenv("POSIXLY_CORRECT", "1", 1);
  // With the variable set, getopt_long by default stops at the first word that is no option and
  // would not reach "-h".
  const Scan scan = ScanOf({"*.prg", "-h"});
  ::unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(scan.result.option, 'h');
}

}  // namespace
}  // namespace modscout::os
