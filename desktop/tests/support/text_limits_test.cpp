/*
 * Table test of cut_to_scalars. It trims Unicode white space at both ends, then keeps at most
 * `max` scalar values, counted as characters rather than bytes.
 */
#include "support/text_limits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quivra_desktop_lib::support {
namespace {

TEST(CutToScalars, TrimsUnicodeWhiteSpaceThenKeepsWholeScalarValues) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t max;
    std::string kept;
  };
  // "  abcdef" with a limit of 3 gives "abc", so trimming happens before the cut. "ab cd" keeps
  // its trailing space, so nothing is trimmed after the cut. An invalid byte counts as one and is
  // kept unchanged.
  const std::vector<Row> rows = {
      {"short text trimmed", " \t Chat \n", 128, "Chat"},
      {"non-ASCII spaces trimmed", "\u00A0\u2003Chat\u3000", 128, "Chat"},
      {"blank", " \u2028 ", 128, ""},
      {"cut counts characters, not bytes", "\u00FC\u00FC\u00FC", 2, "\u00FC\u00FC"},
      {"four-byte characters stay whole", "\U0001F512\U0001F512", 1, "\U0001F512"},
      {"cut after trimming", "  abcdef", 3, "abc"},
      {"inner space kept at the cut", "ab cd", 3, "ab "},
      {"an invalid byte counts as one",
       "a\xFF"
       "bc",
       2, "a\xFF"},
      {"zero", "abc", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(cut_to_scalars(row.text, row.max), row.kept);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::support
