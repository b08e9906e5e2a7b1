#include "platform/x11/text_conversion.hpp"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/compound_text.hpp"
#include "platform/x11/test_display.hpp"

namespace quivra_desktop_lib::platform::x11 {
namespace {

struct ConversionRow {
  std::string name;
  std::string input;
  std::size_t max_bytes;
  std::optional<std::string> expected;
};

TEST(TextConversion, ForeignBytesBecomeValidUtf8WithinTheCap) {
  const std::string fffd = "\xEF\xBF\xBD";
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

// Xlib converts compound text; the test process keeps the "C" locale, as a program started with
// LANG=C has.
TEST(X11CompoundText, BecomesUtf8InTheCLocaleWithinTheCap) {
  if (const auto why = quivra_x11_test::gui_skip_reason()) GTEST_SKIP() << *why;
  Display* display = XOpenDisplay(quivra_x11_test::test_display_name().c_str());
  ASSERT_NE(display, nullptr);
  const Atom compound = XInternAtom(display, "COMPOUND_TEXT", False);
  const std::vector<ConversionRow> rows = {
      {"ASCII", "mail anna@example.ch", 64, "mail anna@example.ch"},
      {"Latin-1 right half by default", "caf\xE9", 64, "caf\xC3\xA9"},
      {"Latin-2 by designation", "\x1B-B\xA3odz", 64, "\xC5\x81odz"},
      {"JIS X 0208 by designation", "\x1B$(B\x30\x42", 64, "\xE5\xAE\x89"},
      {"UTF-8 segment", "a\x1B%G\xE2\x82\xAC\x1B%@b", 64,
       "a\xE2\x82\xAC"
       "b"},
      {"text list joined by lines", std::string("ab\0cd", 5), 64, "ab\ncd"},
      {"growth reaches the cap", "\xE9\xE9", 4, "\xC3\xA9\xC3\xA9"},
      {"growth passes the cap", "\xE9\xE9", 3, std::nullopt},
      {"empty", "", 0, ""},
  };
  for (const ConversionRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto converted = utf8_from_text_property(display, compound, row.input, row.max_bytes);
    ASSERT_EQ(converted.has_value(), row.expected.has_value());
    if (converted) {
      EXPECT_EQ(converted->view(), *row.expected);
    }
  }
  XCloseDisplay(display);
}

TEST(TextConversion, OutsideNamesArePrintableAndShort) {
  const std::vector<ConversionRow> rows = {
      {"plain class", "Firefox", 10, "Firefox"},
      {"control characters dropped", "Fire\nfox\x7F\xC2\x85", 10, "Firefox"},
      {"cut by characters", "\xC3\xA4\xC3\xA4\xC3\xA4", 2, "\xC3\xA4\xC3\xA4"},
      {"invalid byte replaced", "a\xFF", 10, "a\xEF\xBF\xBD"},
  };
  for (const ConversionRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(printable_name(row.input, row.max_bytes), *row.expected);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
