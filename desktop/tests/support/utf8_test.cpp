/*
 * Checks three functions against one table. is_valid_utf8 must be true exactly when replacement
 * leaves the input unchanged. to_valid_utf8 and the view of to_valid_utf8_secret must both yield
 * the same replaced text.
 */
#include "support/utf8.hpp"

#include <gtest/gtest.h>

namespace quivra_desktop_lib::support {
namespace {

TEST(Utf8Test, IllFormedBytesBecomeReplacementCharacters) {
  struct Row {
    std::string name;
    std::string input;
    std::string replaced;
  };
  // As the rows show, each byte of an ill-formed sequence gets its own U+FFFD. The three-byte
  // surrogate yields three, and a two-byte truncated tail yields two, while valid text on either
  // side is kept.
  const std::vector<Row> rows = {
      {"valid mixed", "Zürich \u20AC \U0001F600", "Zürich \u20AC \U0001F600"},
      {"lone continuation", "a\x80z", "a\uFFFDz"},
      {"overlong slash", "\xC0\xAF", "\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated at the end", "ok\xE2\x82", "ok\uFFFD\uFFFD"},
      {"replacement character kept", "\uFFFD", "\uFFFD"},
      {"bad byte inside a long ASCII run",
       "Sehr geehrte\x80"
       "Frau Keller",
       "Sehr geehrte\uFFFDFrau Keller"},
      {"truncated after whole ASCII words", "abcdefgh12345678\xF0\x9F\x98",
       "abcdefgh12345678\uFFFD\uFFFD\uFFFD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_valid_utf8(row.input), row.input == row.replaced);
    EXPECT_EQ(to_valid_utf8(row.input), row.replaced);
    EXPECT_EQ(to_valid_utf8_secret(row.input).view(), row.replaced);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::support
