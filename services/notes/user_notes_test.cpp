#include "services/notes/user_notes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace modscout {
namespace {

class UserNotes : public ::testing::Test {
 protected:
  Notes notes_;
};

TEST_F(UserNotes, NothingNotedWritesNothing) { EXPECT_EQ(notes_.Text(), ""); }

TEST_F(UserNotes, FailuresFirstEachOnceThenWords) {
  notes_.ExtraWords(3, "a.prg");
  notes_.Failure("X.PRG", "Is a directory");
  notes_.Failure("X.PRG", "Is a directory");
  notes_.Failure("B.TXT", "No space left on device");
  const std::string text = notes_.Text();
  EXPECT_EQ(text.find("modscout: X.PRG: Is a directory\nmodscout: B.TXT: No space left on device\n"
                      "modscout: 3 arguments"),
            0u)
      << text;
  EXPECT_NE(text.find("modscout: 3 arguments given, only the first counts: 'a.prg'"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.back(), '\n');
}

// Notes on a file specification that reaches beyond the current directory lead
// into it: the command to run there, never another name that fails too.
TEST_F(UserNotes, ADirectoryPartLeadsToTheDirectory) {
  notes_.SlashInSpecification("*.PRG/W", "", "W");
  EXPECT_EQ(notes_.Text(),
            "modscout: *.PRG/W: a \"/\" is part of the name here and matches no file;\n"
            "modscout: the listing takes no switches, and only the current directory is read\n");
  notes_ = Notes();
  notes_.SlashInSpecification("MY SRC/*.PRG", "my src", "-x*.prg");
  EXPECT_EQ(notes_.Text(),
            "modscout: MY SRC/*.PRG: a \"/\" is part of the name here and matches no file;\n"
            "modscout: to read directory my src, change to it first:\n"
            "modscout:   cd 'my src' && modscout -- '-x*.prg'\n");
  notes_ = Notes();
  notes_.Failure("A.PRG", "No such file or directory");
  notes_.ListingOfOtherDirectory("APP\\OLD", "app/Old", "*.PRG");
  EXPECT_EQ(notes_.Text(),
            "modscout: A.PRG: No such file or directory\n"
            "modscout: directory APP\\OLD was listed, but its files are opened in the current "
            "one,\n"
            "modscout: where a file that is missing ends the run with \"File not found\";\n"
            "modscout: to read APP\\OLD, change to it first:\n"
            "modscout:   cd 'app/Old' && modscout '*.PRG'\n");
}

TEST_F(UserNotes, OutOfMemoryBeforeEveryOtherNote) {
  notes_.Failure("X.PRG", "Is a directory");
  notes_.ExtraWords(2, "a.prg");
  notes_.OutOfMemory();
  const std::string text = notes_.Text();
  EXPECT_EQ(text.find("modscout: Out of memory: the system refused the run more memory "
                      "(see ulimit -v)\nmodscout: X.PRG: Is a directory\n"),
            0u)
      << text;
  EXPECT_NE(text.find("2 arguments given"), std::string::npos) << text;
}

// A change count refused for its type mark is named by the program file,
// the header's line number and the field, bytes that would not show as
// themselves written out.
TEST(TypeMarkNote, NamesFileLineAndField) {
  struct Case {
    const char* field;
    std::string note;
  };
  const Case cases[] = {
      {" %", "ordpost.prg line 12: the change count \" %\" holds a type mark"},
      {"&&", "ordpost.prg line 12: the change count \"&&\" holds a type mark"},
      {"\t%", "ordpost.prg line 12: the change count \"\\x09%\" holds a type mark"},
      {"%\xff", "ordpost.prg line 12: the change count \"%\\xFF\" holds a type mark"},
      {"%\"", "ordpost.prg line 12: the change count \"%\\\"\" holds a type mark"},
      {"%\\", "ordpost.prg line 12: the change count \"%\\\\\" holds a type mark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(TypeMarkNote("ordpost.prg", 12, c.field), c.note);
  }
}

// The holder of the start directory's lock is named by its command: a
// modscout run as a run at work there, any other process by its name, its
// bytes shown safely; what is not known is not made up.
TEST_F(UserNotes, TheLockHolderNamedByItsCommand) {
  struct Case {
    int64_t holder;
    std::string command;
    std::string note;
  };
  const std::string kLock =
      " holds a lock on this directory; modscout works only in a directory it can lock\n";
  const Case cases[] = {
      {4711, "modscout",
       "modscout: another modscout run (process 4711) is working in this "
       "directory\n"},
      {1234, "flock", "modscout: flock (process 1234)" + kLock},
      {1234, "modscout-old", "modscout: modscout-old (process 1234)" + kLock},
      {1234, std::string("a\\b\x1b[2J\0\xff", 9),
       "modscout: a\\\\b\\x1B[2J\\x00\\xFF (process 1234)" + kLock},
      {1234, "", "modscout: process 1234" + kLock},
      {0, "", "modscout: another process" + kLock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    notes_ = Notes();
    notes_.DirectoryLocked(c.holder, c.command);
    EXPECT_EQ(notes_.Text(), c.note);
  }
}

// Standard input ended before the key: the example names the word given,
// quoted for the shell, and stands after the other notes.
TEST_F(UserNotes, InputEndedBeforeTheKeyShowsHowToGiveOne) {
  struct Case {
    int words;
    const char* first;
    const char* example;
  };
  const Case cases[] = {
      {0, "", "modscout:   echo | modscout '*.prg'\n"},
      {1, "sub*.prg", "modscout:   echo | modscout 'sub*.prg'\n"},
      {1, "it's.prg", "modscout:   echo | modscout 'it'\\''s.prg'\n"},
      {1, "-a.prg", "modscout:   echo | modscout -- '-a.prg'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    notes_ = Notes();
    if (c.words > 0) notes_.ExtraWords(c.words, c.first);
    notes_.InputEndedBeforeKey();
    notes_.Failure("X.PRG", "Is a directory");
    EXPECT_EQ(notes_.Text(), std::string("modscout: X.PRG: Is a directory\n"
                                         "modscout: standard input ended before a key was "
                                         "read: nothing was done\n"
                                         "modscout: the first byte of standard input is the "
                                         "key, for example:\n") +
                                 c.example);
  }
}

}  // namespace
}  // namespace modscout
