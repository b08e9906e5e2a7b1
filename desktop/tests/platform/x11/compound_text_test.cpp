/*
 * Tests conversion of X11 compound text into UTF-8 under a byte cap, and detection of
 * compound-text escapes, each as a table of named rows checked in one loop. Decoding gives either
 * the UTF-8 string or a DecodeFailure: unreadable for sets, sequences or bytes the decoder does
 * not take, and too_large when the output passes the cap.
 */
#include "platform/x11/compound_text.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

namespace quivra_desktop_lib::platform::x11 {
namespace {

using Outcome = std::expected<std::string, DecodeFailure>;

struct CompoundRow {
  std::string name;
  std::string input;
  std::size_t max_bytes;
  Outcome expected;
};

// Flattens the decoder's result into one comparable value, so each row names a string or a failure
// as its expectation.
Outcome compound_outcome(std::string_view input, std::size_t max_bytes) {
  auto decoded = utf8_from_compound_text(input, max_bytes);
  if (!decoded) return std::unexpected(decoded.error());
  return std::string(decoded->view());
}

TEST(CompoundText, BecomesUtf8WithinTheCap) {
  const auto unreadable = std::unexpected(DecodeFailure::unreadable);
  // The 8-bit control sequence introducer, apart so no hex escape swallows what follows.
  const std::string csi = "\x9B";
  // The cap counts output bytes: each right-half byte grows to two UTF-8 bytes, so two of them fit
  // a cap of 4 exactly and fail at 3 as too_large. An unreadable input reports unreadable even
  // when the text decoded before the fault already passes a cap of 1.
  const std::vector<CompoundRow> rows = {
      {"ASCII", "mail anna@example.ch", 64, "mail anna@example.ch"},
      {"tab and newline kept", "a\tb\nc", 64, "a\tb\nc"},
      {"Latin-1 right half by default", "caf\xE9", 64, "caf\xC3\xA9"},
      {"Latin-1 by designation", "\x1B-A\xE9", 64, "\xC3\xA9"},
      {"Latin-2 by designation", "\x1B-B\xA3odz", 64, "\xC5\x81odz"},
      {"Greek by designation", "\x1B-F\xE1", 64, "\xCE\xB1"},
      {"Cyrillic by designation", "\x1B-L\xB0", 64, "\xD0\x90"},
      {"Latin-9 euro by designation", "\x1B-b\xA4", 64, "\xE2\x82\xAC"},
      {"ASCII designation keeps the right half", "\x1B-B\xA3\x1B(B\xA3", 64, "\xC5\x81\xC5\x81"},
      {"UTF-8 segment", "a\x1B%G\xE2\x82\xAC\x1B%@b", 64,
       "a\xE2\x82\xAC"
       "b"},
      {"ill-formed UTF-8 segment replaced", "\x1B%G\xFF\x1B%@", 64, "\xEF\xBF\xBD"},
      {"direction marks dropped", csi + "2]ab" + csi + "1]c" + csi + "]", 64, "abc"},
      {"text list joined by lines", std::string("ab\0cd", 5), 64, "ab\ncd"},
      {"final NUL closes the list", std::string("ab\0", 3), 64, "ab"},
      {"each string of a list starts in Latin-1", std::string("\x1B-B\xA3\0\xA3", 6), 64,
       "\xC5\x81\n\xC2\xA3"},
      {"JIS X 0208 by designation", "\x1B$(B\x30\x42", 64, unreadable},
      {"GB 2312 into the right half", "\x1B$)A\xB0\xA1", 64, unreadable},
      {"JIS X 0201 katakana into the right half", "\x1B)I\xB1", 64, unreadable},
      {"extended segment", "\x1B%/1\x80\x89mule-0\x02\xA1", 64, unreadable},
      {"unknown escape", "red \x1B[31mtext", 64, unreadable},
      {"unknown right half", "\x1B-Z\xA1", 64, unreadable},
      {"escape cut short", "ab\x1B-", 64, unreadable},
      {"byte undefined in Latin-3", "\x1B-C\xA5", 64, unreadable},
      {"other control sequence", csi + "0m", 64, unreadable},
      {"escape inside a UTF-8 segment", "\x1B%Ga\x1B-Bb", 64, unreadable},
      {"growth reaches the cap", "\xE9\xE9", 4, "\xC3\xA9\xC3\xA9"},
      {"growth passes the cap", "\xE9\xE9", 3, std::unexpected(DecodeFailure::too_large)},
      {"no reading is no size", "\xE9\xE9\x1B[m", 1, unreadable},
      {"empty", "", 0, ""},
  };
  for (const CompoundRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows built with an explicit length keep their embedded NULs; each NUL separates the strings
    // of a list, and the output joins them with line breaks.
    EXPECT_EQ(compound_outcome(row.input, row.max_bytes), row.expected);
  }
}

TEST(CompoundText, OnlyCompoundEscapesCount) {
  struct Row {
    std::string bytes;
    bool compound;
  };
  // Only escapes of compound-text form count; other terminal sequences, an escape at the very end,
  // or no escape at all give false, while one compound escape anywhere makes the whole input
  // count.
  const std::vector<Row> rows = {
      {"\x1B-B\xA3", true},
      {"\x1B(B", true},
      {"\x1B$(B\x30\x42", true},
      {"\x1B$)A", true},
      {"\x1B%G", true},
      {"\x1B%/1", true},
      {"Z\xC3\xBCrich \x1B[0m", false},
      {"\x1B]0;title\x07", false},
      {"ab\x1B", false},
      {"\x1B[0m and \x1B-A", true},
      {"no escape", false},
  };
  for (const Row& row : rows) {
    // PrintToString shows the raw bytes escaped, so a failing row is identifiable even though
    // these rows carry no name.
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    EXPECT_EQ(has_compound_escape(row.bytes), row.compound);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
