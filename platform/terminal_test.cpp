#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace modscout::platform {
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

}  // namespace
}  // namespace modscout::platform
