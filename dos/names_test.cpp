/*
 * Checks the name rules on plain strings, without a drive or files. Resolution mends what is
 * typed, by capitals and by cutting to 8.3, whereas validation accepts only names already in
 * stored form. Each table pairs an input with its expected outcome.
 */
#include "dos/names.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace modscout::dos {
namespace {

TEST(DosPathTest, ParentAndLeaf) {
  const DosPath path{{"SUB", "AB.PRG"}};
  EXPECT_EQ(path.Leaf(), "AB.PRG");
  EXPECT_EQ(path.Parent().Text(), "C:\\SUB");
  // Going up ends at the root, which is its own parent.
  EXPECT_EQ(path.Parent().Parent(), DosPath{});
  EXPECT_EQ(DosPath{}.Parent(), DosPath{});
  EXPECT_EQ(DosPath{}.Leaf(), "");
}

TEST(IsValidDosNameTest, AcceptsOnlyStored83Names) {
  // Nothing is mended here: ab.prg and ABCDEFGHI fail, although ResolveDosName would turn them
  // into valid names. A dot needs an extension after it.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"AB.PRG", true},       {"ABCDEFGH.EXT", true}, {"A", true},       {"A~1.$$$", true},
      {"!#%&'()-.@^_", true}, {"ABCDEFGHI", false},   {"A.ABCD", false}, {"ab.prg", false},
      {"A.", false},          {".A", false},          {"", false},       {"A.B.C", false},
      {"A B", false},         {"A+B", false},         {"A*.PRG", false}, {"A\x7f", false},
      {"\xc9T\xc9", false},   {"A\\B", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(IsValidDosName(name), valid) << name;
}

// Wildcards stand only in the last component as typed; ".." takes back a
// component at its cut length.
TEST(ResolveDosNameTest, LastComponentAndCutLengths) {
  struct Case {
    std::string name;
    NameError error;
    std::string text;
  };
  // Separators after a wildcard are skipped, but even a lone dot after them counts as a further
  // component. A second dot is refused even beyond the cut, as in ab.cdef.
  const std::vector<Case> cases = {
      {"A*.X\\.", NameError::kBadName, ""},
      {"A*.X\\", NameError::kNone, "C:\\A*.X"},
      {"SUB\\A?//", NameError::kNone, "C:\\SUB\\A?"},
      {"longname.text\\..\\b.c", NameError::kNone, "C:\\B.C"},
      {"ab.cdef.", NameError::kBadName, ""},
      {"a..b", NameError::kBadName, ""},
      {"...", NameError::kBadName, ""},
      {"c:", NameError::kNone, "C:\\"},
      {"b:", NameError::kOtherDrive, ""},
      {"abcdefghij.prgx", NameError::kNone, "C:\\ABCDEFGH.PRG"},
      {"abcdefghi.", NameError::kNone, "C:\\ABCDEFGH"},
      {"a.", NameError::kNone, "C:\\A"},
      {"sub\\.\\x.y\\..\\..\\z", NameError::kNone, "C:\\Z"},
      {"a?*.x*", NameError::kNone, "C:\\A?*.X*"},
      {"sub\\a*\\b", NameError::kBadName, ""},
      {".x", NameError::kBadName, ""},
      {"..\\a", NameError::kBadName, ""},
  };
  for (const Case& c : cases) {
    // A failed name can leave components in the storage that ResolveDosName keeps, so the order
    // also tests reuse: c: must still give the bare root after the failures before it.
    DosPath path;
    EXPECT_EQ(ResolveDosName(c.name, path, true), c.error) << c.name;
    if (c.error == NameError::kNone) {
      EXPECT_EQ(path.Text(), c.text) << c.name;
    }
  }
}

TEST(UpperCasedTest, OnlyTheLettersAToZChange) {
  EXPECT_EQ(UpperCased("ab.prg~z{"), "AB.PRG~Z{");
  EXPECT_EQ(UpperCased("\xe9t\xe9"), "\xe9T\xe9");
  EXPECT_EQ(CapitalOf('`'), '`');
  EXPECT_EQ(CapitalOf('{'), '{');
}

}  // namespace
}  // namespace modscout::dos
