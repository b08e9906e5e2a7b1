#include "support/text_limits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quivra_desktop_lib::support {
namespace {

TEST(CutToScalars, TrimsThenCountsScalarValuesNotBytes) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t max;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"shorter than the limit", "  Acme AG\t", 128, "Acme AG"},
      {"Unicode blanks trimmed", "\u3000\u00A0Acme\u2003", 128, "Acme"},
      {"blank", " \n\u3000", 128, ""},
      {"cut after the limit", "abcdef", 3, "abc"},
      {"blanks inside kept, trailing ones of the cut kept", " ab cd ", 3, "ab "},
      {"two-byte characters whole", "üüüü", 3, "üüü"},
      {"four-byte characters whole", "😀😀😀", 2, "😀😀"},
      {"an ill-formed byte counts as one",
       "a\xFF\xFE"
       "b",
       3, "a\xFF\xFE"},
      {"truncated sequence at the end", "ab\xE2\x82", 3, "ab\xE2"},
      {"limit zero", "abc", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(cut_to_scalars(row.text, row.max), row.expected);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::support
