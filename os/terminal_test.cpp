#include "os/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace modscout::os {
namespace {

// The reply to a cursor query arrives mixed with whatever keys were typed;
// the keys around it must stay.
TEST(FindCursorReply, FindsTheReplyAmongKeyBytes) {
  struct Case {
    std::string input;
    bool found;
    int row;
    int column;
    std::string left_over;
  };
  const Case cases[] = {
      {"\x1b[12;1R", true, 12, 1, ""},
      {"ab\x1b[25;80Rcd", true, 25, 80, "abcd"},
      {"\x1b[A\x1b[3;7R", true, 3, 7, "\x1b[A"},  // an arrow key first
      {"\x1b\x1b[2;2R", true, 2, 2, "\x1b"},      // a lone Escape key first
      {"\x1b[1;5A\x1b[9;9R", true, 9, 9, "\x1b[1;5A"},
      {"\x1b[12;1", false, 0, 0, ""},  // not complete yet
      {"\x1b[12R", false, 0, 0, ""},
      {"\x1b[;1R", false, 0, 0, ""},
      {"x", false, 0, 0, ""},
      {"", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    const std::optional<CursorReply> reply = FindCursorReply(c.input);
    ASSERT_EQ(reply.has_value(), c.found);
    if (!reply) continue;
    EXPECT_EQ(reply->position.row, c.row);
    EXPECT_EQ(reply->position.column, c.column);
    std::string rest = c.input;
    rest.erase(reply->start, reply->length);
    EXPECT_EQ(rest, c.left_over);
  }
}

// The screen is drawn only where every row of the 80x25 layout has a place
// and the cursor can be put there; an unknown size counts as standard.
TEST(CanDrawScreen, NeedsCursorPlacementAndTheFullSize) {
  constexpr TerminalSize kLayout{25, 80};
  struct Case {
    const char* term;
    std::optional<TerminalSize> size;
    bool drawn;
  };
  const Case cases[] = {
      {"xterm-256color", TerminalSize{25, 80}, true},
      {"xterm", TerminalSize{50, 132}, true},
      {"linux", std::nullopt, true},
      {"xterm", TerminalSize{24, 80}, false},
      {"xterm", TerminalSize{20, 80}, false},
      {"xterm", TerminalSize{25, 79}, false},
      {"dumb", TerminalSize{25, 80}, false},
      {"dumb", std::nullopt, false},
      {"", TerminalSize{25, 80}, false},
      {nullptr, TerminalSize{25, 80}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.term ? c.term : "(unset)") << " " << (c.size ? c.size->rows : 0) << "x"
                 << (c.size ? c.size->columns : 0));
    EXPECT_EQ(CanDrawScreen(c.term, c.size, kLayout), c.drawn);
  }
}

}  // namespace
}  // namespace modscout::os
