#include "dos/alias_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/command_parts.h"

namespace modscout::dos {
namespace {

// A name without a key is recorded as a failure but does not stop the test, so value_or supplies a
// key where reading an empty optional would be undefined.
NameKey Key(std::string_view dos_name) {
  const std::optional<NameKey> key = KeyOf(dos_name);
  EXPECT_TRUE(key.has_value()) << dos_name;
  return key.value_or(NameKey{});
}

TEST(NameKeyTest, TextOfGivesTheNameBackWithoutATrailingDot) {
  const struct {
    std::string_view name;
    std::string_view text;
  } cases[] = {
      {"A", "A"},
      {"ABCDEFGH", "ABCDEFGH"},
      {"ABCDEFGH.XYZ", "ABCDEFGH.XYZ"},
      {"A.B", "A.B"},
      {"AB.CD", "AB.CD"},
      {"ABC.", "ABC"},
      {".TXT", ".TXT"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const NameKey key = Key(c.name);
    EXPECT_EQ(TextOf(key), c.text) << c.name;
    char text[kMaxNameText];
    // The returned length alone bounds the view; no terminating zero is expected in the buffer.
    EXPECT_EQ(std::string_view(text, TextOf(key, text)), c.text) << c.name;
  }
}

TEST(NameKeyTest, NamesTooLongForTheFieldsHaveNoKey) {
  for (std::string_view name : {"ABCDEFGHI", "ABCDEFGHI.X", "A.BCDE", "A.B.C", "ABCDEFGH.XY.Z"}) {
    EXPECT_FALSE(KeyOf(name).has_value()) << name;
  }
}

TEST(NameKeyTest, AFieldEndsAtItsFirstZeroByte) {
  // The length is passed because a view made from the bare literal would end at its first zero. Of
  // the seven bytes, the base A, 0, B keeps A and the extension X, 0, Y keeps X.
  const NameKey key = Key(std::string_view("A\0B.X\0Y", 7));
  EXPECT_EQ(TextOf(key), "A.X");
}

TEST(NameKeyTest, KeysOrderByBaseThenByExtension) {
  const std::vector<std::string_view> ordered = {
      "", ".A", "A", "A.A", "A.AB", "A.B", "AB", "AB.ZZZ", "ABA", "ABCDEFGH.Z", "ABCDEFGI", "Z~1"};
  // Both directions of each pair are compared, and each key with itself, which must not be less.
  for (size_t i = 0; i < ordered.size(); ++i) {
    for (size_t j = 0; j < ordered.size(); ++j) {
      EXPECT_EQ(KeyLess(Key(ordered[i]), Key(ordered[j])), i < j)
          << ordered[i] << " and " << ordered[j];
    }
  }
}

// The order is that of the bytes as unsigned values, wherever two keys
// first differ: in the base, in the extension, in a byte of 80h or above.
TEST(NameKeyTest, KeysOrderAsTheirUnsignedBytes) {
  const char bytes[] = {'\0', 'A', 'Z', '~', '\x7F', '\x80', '\xC9', '\xFF'};
  NameKey base{};
  for (size_t i = 0; i < base.size(); ++i) base[i] = 'M';
  for (size_t place = 0; place < base.size(); ++place) {
    for (char first : bytes) {
      for (char second : bytes) {
        SCOPED_TRACE(::testing::Message()
                     << "byte " << place << ": " << int(first) << " and " << int(second));
        NameKey a = base;
        NameKey b = base;
        a[place] = first;
        b[place] = second;
        if (place + 1 < base.size()) b[place + 1] = '\0';  // a later byte never decides
        EXPECT_EQ(KeyLess(a, b),
                  static_cast<unsigned char>(first) < static_cast<unsigned char>(second) ||
                      (first == second && std::memcmp(a.data(), b.data(), a.size()) < 0));
      }
    }
  }
}

TEST(NameTableTest, FindsEveryNameAdoptedAndNoOther) {
  const std::vector<std::string_view> names = {"AB",         "AB.A",        "AB.ZZZ",   "ABA",
                                               "ABCDEFGH.Z", "B.C",         "ABCDEFGI", "M~1.X",
                                               "P0000001",   "P0000001.TXT"};
  std::vector<NameEntry> entries;
  for (std::string_view name : names) entries.push_back({Key(name), 0});
  // Many names of one base.
  std::vector<std::string> of_one_base;
  for (int i = 0; i < 16; ++i) of_one_base.push_back("DATA.0" + std::to_string(10 + i * 3));
  for (const std::string& name : of_one_base) entries.push_back({Key(name), 0});
  std::sort(entries.begin(), entries.end(),
            [](const NameEntry& a, const NameEntry& b) { return KeyLess(a.key, b.key); });
  for (size_t i = 0; i < entries.size(); ++i) entries[i].value = static_cast<uint32_t>(i);
  std::vector<std::string> probes = {
      "",         "A",        "AB",           "AB.B",         "AB.ZZZ",
      "ABCDEFGH", "ABCDEFGI", "P0000001.PRG", "P0000001.TXT", "ZZZZZZZZ.ZZZ",
      "DATA",     "DATA.0",   "DATA.010",     "DATA.011",     "DATA.031",
      "DATA.055", "DATA.056", "DATA.1"};
  for (const NameEntry& entry : entries) probes.push_back(TextOf(entry.key));
  // Every prefix of the entries, so that each length of range is searched.
  for (size_t size = 0; size <= entries.size(); ++size) {
    const std::vector<NameEntry> part(entries.begin(), entries.begin() + size);
    NameTable table;
    table.Adopt(part);
    for (const std::string& probe : probes) {
      SCOPED_TRACE(probe + " in " + std::to_string(size));
      const NameKey key = Key(probe);
      std::optional<uint32_t> expected;
      for (const NameEntry& entry : part) {
        if (entry.key == key) expected = entry.value;
      }
      EXPECT_EQ(table.Find(key), expected);
    }
  }
}

// A name is looked up again right after it was found or missed, as when a
// file is created or removed; the answer must follow every change between.
TEST(NameTableTest, LookingUpAgainFollowsChanges) {
  NameTable table;
  // Adopt does not sort, so the entries are listed in key order.
  table.Adopt({{Key("A.PRG"), 1}, {Key("B.PRG"), 2}, {Key("C.PRG"), 3}, {Key("Z.PRG"), 8}});
  EXPECT_EQ(table.Find(Key("B.PRG")), 2u);
  table.Erase(Key("B.PRG"));
  EXPECT_EQ(table.Find(Key("B.PRG")), std::nullopt);
  EXPECT_TRUE(table.Insert(Key("B.PRG"), 4));
  EXPECT_EQ(table.Find(Key("B.PRG")), 4u);
  EXPECT_FALSE(table.Insert(Key("B.PRG"), 5));
  EXPECT_EQ(table.Find(Key("B.TXT")), std::nullopt);
  // The miss just remembered covers only the sorted part; the new name goes to the tail, which
  // Find must still search.
  EXPECT_TRUE(table.Insert(Key("B.TXT"), 6));
  EXPECT_EQ(table.Find(Key("B.TXT")), 6u);
  // Enough new names to merge them in, which moves the old ones.
  EXPECT_EQ(table.Find(Key("Z.PRG")), 8u);
  for (int i = 0; i < 1100; ++i) {
    char name[9];
    // One letter and seven digits fill the base field; the ninth byte holds the terminator.
    std::snprintf(name, sizeof name, "N%07d", i);
    EXPECT_TRUE(table.Insert(Key(name), static_cast<uint32_t>(i)));
  }
  EXPECT_EQ(table.Find(Key("Z.PRG")), 8u);
  EXPECT_EQ(table.Find(Key("N0000500")), 500u);
  // A walk merges the names still apart first.
  EXPECT_EQ(table.Find(Key("Z.PRG")), 8u);
  size_t visited = 0;
  table.ForEach([&visited](const NameKey&, uint32_t) { ++visited; });
  // Four adopted names, B.TXT and the 1100 numbered ones.
  EXPECT_EQ(visited, 1105u);
  // Z.PRG was the last key looked up before the walk, at place 1028. The merge moves it to 1104,
  // so a place remembered across the merge would yield the value of N0001024.
  EXPECT_EQ(table.Find(Key("Z.PRG")), 8u);
  table.Erase(Key("C.PRG"));
  EXPECT_EQ(table.Find(Key("C.PRG")), std::nullopt);
  // C.PRG is still in the sorted part, marked removed; Assign revives that entry.
  table.Assign(Key("C.PRG"), 7);
  EXPECT_EQ(table.Find(Key("C.PRG")), 7u);
}

// DOS name -> host name for the directory of `hosts`.
std::map<std::string, std::string> DosNamesOf(const std::vector<std::string>& hosts) {
  DirectoryNames names;
  AssignDosNames(
      [&hosts](const std::function<void(std::string_view)>& take) {
        for (const std::string& host : hosts) take(host);
      },
      names);
  std::map<std::string, std::string> result;
  names.dos_names.ForEach([&](const NameKey& key, uint32_t value) {
    result[TextOf(key)] = names.HostName(key, value);
  });
  return result;
}

// An alias keeps the host's extension only when DOS could hold it: at most
// three name characters. Any other extension is left off, so that no
// pattern naming an extension takes the file for one of that kind.
const struct {
  std::string host;
  std::string dos;
} kAliasCases[] = {
    // Valid extensions, kept as they are.
    {"real.prg", "REAL.PRG"},
    {"X.PRG", "X.PRG"},
    {"customer_edit.prg", "CUSTOM~1.PRG"},
    {"long name.Prg", "LONGNA~1.PRG"},
    {"two.dots.prg", "TWODOT~1.PRG"},
    {"odd base.z~", "ODDBAS~1.Z~"},
    // Too long, or holding a character no DOS name has: no extension.
    {"a.prgx", "A~1"},
    {"ORDPOST.PRG~", "ORDPOS~1"},
    {"ordpost.prg_old", "ORDPOS~2"},
    {"notes.text", "NOTES~1"},
    {"code.prg.orig", "CODEPR~1"},
    {"b.p+g", "B~1"},
    {"c.pr g", "C~1"},
    {"caf.pr\xc3\xa9", "CAF~1"},
};

TEST(AliasTest, AnExtensionDosCouldNotHoldIsLeftOff) {
  std::vector<std::string> hosts;
  for (const auto& c : kAliasCases) hosts.push_back(c.host);
  const std::map<std::string, std::string> names = DosNamesOf(hosts);
  EXPECT_EQ(names.size(), hosts.size());
  for (const auto& c : kAliasCases) {
    const auto found = names.find(c.dos);
    if (found == names.end()) {
      ADD_FAILURE() << c.host << " has no DOS name " << c.dos;
      continue;
    }
    EXPECT_EQ(found->second, c.host) << c.dos;
  }
}

// A pattern for program files takes the files whose extension is PRG and
// no other; a pattern for every file still takes them all.
TEST(AliasTest, OnlyProgramFilesMatchAProgramFilePattern) {
  std::vector<std::string> hosts;
  std::set<std::string> programs;
  for (const auto& c : kAliasCases) {
    hosts.push_back(c.host);
    const std::string upper = UpperCased(c.host);
    if (upper.size() > 4 && upper.ends_with(".PRG")) programs.insert(c.host);
  }
  const std::map<std::string, std::string> names = DosNamesOf(hosts);
  const std::set<std::string> everything(hosts.begin(), hosts.end());
  const std::pair<std::string_view, const std::set<std::string>&> patterns[] = {
      {"*.PRG", programs}, {"*.PR?", programs}, {"*.?RG", programs},
      {"*.P*", programs},  {"*.*", everything}, {"*.???", everything},
  };
  for (const auto& [pattern, expected] : patterns) {
    std::set<std::string> matched;
    for (const auto& [dos, host] : names) {
      if (Matches(PatternFields(pattern, ""), Fields(dos))) matched.insert(host);
    }
    EXPECT_EQ(matched, expected) << pattern;
  }
}

// Directories of many names in random order, case twins among them: the
// map holds every name once, in ascending key order, and of case twins the
// one whose host name has the lowest bytes keeps the DOS name.
TEST(AliasTest, ManyNamesSortInListingOrderAndTheLowestTwinKeepsTheName) {
  // Bases of few letters in both cases, so that many names have twins.
  const std::string letters = "AaBb0";
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz0189_$~!";
  std::mt19937 random(83);
  for (size_t count : {1, 2, 3, 17, 500, 5000}) {
    std::set<std::string> unique;
    while (unique.size() < count) {
      std::string name;
      for (size_t n = 1 + random() % 8; n > 0; --n) name += letters[random() % letters.size()];
      if (random() % 2 == 0) {
        name += '.';
        for (size_t n = random() % 4; n > 0; --n) name += alphabet[random() % alphabet.size()];
      }
      if (name.back() == '.') name.pop_back();
      unique.insert(name);
    }
    std::vector<std::string> hosts(unique.begin(), unique.end());
    std::shuffle(hosts.begin(), hosts.end(), random);
    // The host name each DOS name of its own goes to: the lowest twin.
    std::map<std::string, std::string> own;
    for (const std::string& host : hosts) {
      const std::string upper = UpperCased(host);
      if (!IsValidDosName(upper)) continue;
      auto [at, added] = own.emplace(upper, host);
      if (!added && host < at->second) at->second = host;
    }
    DirectoryNames names;
    AssignDosNames(
        [&hosts](const std::function<void(std::string_view)>& take) {
          for (const std::string& host : hosts) take(host);
        },
        names);
    std::vector<NameKey> keys;
    std::set<std::string> seen;
    names.dos_names.ForEach([&](const NameKey& key, uint32_t value) {
      keys.push_back(key);
      const std::string host = names.HostName(key, value);
      EXPECT_TRUE(seen.insert(host).second) << host;
      const auto found = own.find(TextOf(key));
      if (found != own.end()) {
        EXPECT_EQ(host, found->second) << TextOf(key);
      }
    });
    EXPECT_EQ(seen.size(), hosts.size()) << count;
    for (size_t i = 1; i < keys.size(); ++i) {
      EXPECT_TRUE(KeyLess(keys[i - 1], keys[i])) << TextOf(keys[i - 1]) << " " << TextOf(keys[i]);
    }
  }
}

}  // namespace
}  // namespace modscout::dos
