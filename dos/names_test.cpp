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
  EXPECT_EQ(path.Parent().Parent(), DosPath{});
  EXPECT_EQ(DosPath{}.Parent(), DosPath{});
  EXPECT_EQ(DosPath{}.Leaf(), "");
}

TEST(IsValidDosNameTest, AcceptsOnlyStored83Names) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"AB.PRG", true},       {"ABCDEFGH.EXT", true}, {"A", true},       {"A~1.$$$", true},
      {"!#%&'()-.@^_", true}, {"ABCDEFGHI", false},   {"A.ABCD", false}, {"ab.prg", false},
      {"A.", false},          {".A", false},          {"", false},       {"A.B.C", false},
      {"A B", false},         {"A+B", false},         {"A*.PRG", false}, {"A\x7f", false},
      {"\xc9T\xc9", false},   {"A\\B", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(IsValidDosName(name), valid) << name;
}

TEST(UpperCasedTest, OnlyTheLettersAToZChange) {
  EXPECT_EQ(UpperCased("ab.prg~z{"), "AB.PRG~Z{");
  EXPECT_EQ(UpperCased("\xe9t\xe9"), "\xe9T\xe9");
  EXPECT_EQ(CapitalOf('`'), '`');
  EXPECT_EQ(CapitalOf('{'), '{');
}

}  // namespace
}  // namespace modscout::dos
