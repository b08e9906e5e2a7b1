/*
 * Table tests of the text conversions. Each row gives an input, a byte cap and the expected UTF-8,
 * or nothing where the result would pass the cap. SCOPED_TRACE names the failing row, and presence
 * is checked with ASSERT so a missing value is never dereferenced.
 */
#include "platform/x11/text_conversion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quivra_desktop_lib::platform::x11 {
namespace {

struct ConversionRow {
  std::string name;
  std::string input;
  std::size_t max_bytes;
  std::optional<std::string> expected;
};

TEST(TextConversion, ForeignBytesBecomeValidUtf8WithinTheCap) {
  // U+FFFD, the replacement character, three bytes in UTF-8.
  const std::string fffd = "\xEF\xBF\xBD";
  // The cap counts output bytes after replacement: "abcde" plus one replacement is 5 + 3 = 8 and
  // fits a cap of 8, while "abcdef" makes 9.
  const std::vector<ConversionRow> rows = {
      {"well-formed text unchanged", "Z\xC3\xBCrich \xF0\x9F\x98\x80", 64,
       "Z\xC3\xBCrich \xF0\x9F\x98\x80"},
      {"stray bytes replaced", "a\xFF\xFE!", 64, "a" + fffd + fffd + "!"},
      {"exactly the cap", std::string(8, 'a'), 8, std::string(8, 'a')},
      {"one byte over the cap", std::string(9, 'a'), 8, std::nullopt},
      {"replacements push it over the cap", "abcdef\xFF", 8, std::nullopt},
      {"replacements reach the cap", "abcde\xFF", 8, "abcde" + fffd},
      {"empty", "", 0, ""},
  };
  for (const ConversionRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto converted = utf8_from_foreign_bytes(row.input, row.max_bytes);
    ASSERT_EQ(converted.has_value(), row.expected.has_value());
    if (converted) {
      EXPECT_EQ(converted->view(), *row.expected);
    }
  }
}

TEST(TextConversion, Latin1BecomesUtf8WithinTheCap) {
  // Each byte at 0x80 or above becomes two UTF-8 bytes, so three of them need 6: a cap of 5 fails,
  // 6 fits.
  const std::vector<ConversionRow> rows = {
      {"ASCII unchanged", "Zurich", 64, "Zurich"},
      {"upper half as two bytes", "Z\xFCrich \xA9\xFF", 64, "Z\xC3\xBCrich \xC2\xA9\xC3\xBF"},
      {"growth passes the cap", "\xFC\xFC\xFC", 5, std::nullopt},
      {"growth reaches the cap", "\xFC\xFC\xFC", 6, "\xC3\xBC\xC3\xBC\xC3\xBC"},
  };
  for (const ConversionRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto converted = utf8_from_latin1(row.input, row.max_bytes);
    ASSERT_EQ(converted.has_value(), row.expected.has_value());
    if (converted) {
      EXPECT_EQ(converted->view(), *row.expected);
    }
  }
}

TEST(TextConversion, UnlabelledBytesAreUtf8WhenValidElseLatin1) {
  // One invalid byte makes the whole input Latin-1, so even the valid two-byte pair at its end is
  // re-encoded as four bytes.
  const std::vector<ConversionRow> rows = {
      {"valid UTF-8 kept", "Z\xC3\xBCrich", 64, "Z\xC3\xBCrich"},
      {"one stray byte makes it Latin-1", "Z\xFCrich \xC3\xBC", 64,
       "Z\xC3\xBCrich \xC3\x83\xC2\xBC"},
      {"Latin-1 growth passes the cap", "\xFC\xFC\xFC", 5, std::nullopt},
      {"UTF-8 over the cap", "abcdef", 5, std::nullopt},
  };
  for (const ConversionRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto converted = utf8_from_unlabelled_bytes(row.input, row.max_bytes);
    ASSERT_EQ(converted.has_value(), row.expected.has_value());
    if (converted) {
      EXPECT_EQ(converted->view(), *row.expected);
    }
  }
}

TEST(TextConversion, OutsideNamesArePrintableAndShort) {
  // Dropped controls include DEL and the two-byte U+0085 besides the newline. Two two-byte ä pass
  // a cap of 2, so this cap counts characters.
  const std::vector<ConversionRow> rows = {
      {"plain class", "Firefox", 10, "Firefox"},
      {"control characters dropped", "Fire\nfox\x7F\xC2\x85", 10, "Firefox"},
      {"cut by characters", "\xC3\xA4\xC3\xA4\xC3\xA4", 2, "\xC3\xA4\xC3\xA4"},
      {"invalid byte replaced", "a\xFF", 10, "a\xEF\xBF\xBD"},
  };
  for (const ConversionRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row here has an expected value, and printable_name returns a plain string.
    EXPECT_EQ(printable_name(row.input, row.max_bytes), *row.expected);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
