/*
 * Checks AppleScript string escaping and the notification line built from it against fixed input
 * and output pairs: quotes, backslashes, the 180-character cut, dropped control characters and
 * replacement of invalid bytes.
 */
#include "platform/simulated/applescript.hpp"

#include <gtest/gtest.h>

namespace quivra_desktop_lib::platform::simulated {
namespace {

// Builds runs of a multi-byte character, so the cut is shown to count characters, not bytes.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(AppleScriptTest, EscapesCapsAndDropsControls) {
  struct Row {
    std::string name;
    std::string input;
    std::string escaped;
  };
  const std::vector<Row> rows = {
      {"quote, backslash and line break", "say \"hi\"\\\nnow", "say \\\"hi\\\"\\\\now"},
      {"C0, DEL and C1 controls dropped",
       "a\tb\x7F"
       "c\u0085d\u009F",
       "abcd"},
      {"200 characters cut to 180", std::string(200, 't'), std::string(180, 't')},
      {"characters, not bytes", repeat("\u00E9", 181), repeat("\u00E9", 180)},
      {"dropped controls still count", std::string(179, 'a') + "\nbc", std::string(179, 'a')},
      {"escapes added after the cut", std::string(179, 'a') + "\"\"",
       std::string(179, 'a') + "\\\""},
      {"invalid byte kept as a replacement", "a\xFF", "a\uFFFD"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(escape_applescript_str(row.input), row.escaped);
  }
}

// The title gains a fixed prefix, the subtitle loses its line break, and each of the three texts
// is escaped on its own.
TEST(AppleScriptTest, NotificationLine) {
  EXPECT_EQ(notification_script("Clipboard \"Blocked\"", "Mail\n", "Body \\ text"),
            "display notification \"Body \\\\ text\" with title \"Quivra \u00B7 Clipboard "
            "\\\"Blocked\\\"\" subtitle \"Mail\"");
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::simulated
