/*
 * Checks the identifier validators against tables of inputs and expected verdicts: IBANs, Swiss
 * AHV numbers, UIDs, calendar dates, and base64 decoding and unpadded encoding. Most tables go
 * through expect_all, which runs one predicate over every case. Dates and base64 loop over their
 * own case structs because their inputs or outputs are not one string and a flag. The round-trip
 * test feeds encode_base64_nopad's output straight into decode_base64_bytes, so a break in either
 * function shows up there.
 */
#include "quivra_core/validators.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quivra_core::validators {
namespace {

struct TextCase {
  const char* name;
  std::string text;
  bool valid;
};

// Every case runs under SCOPED_TRACE, so a wrong verdict names its input and the loop still goes
// on through the remaining cases.
void expect_all(const std::vector<TextCase>& cases, bool (*check)(std::string_view)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.text), c.valid);
  }
}

TEST(IsValidIban, Table) {
  // Spaces, hyphens, tab, newline, form feed, return and several Unicode spaces are dropped before
  // checking. Vertical tab, U+0085, U+2028 and zero-width space make the input invalid. Check
  // digits 00, 01 and 99 leave the same mod-97 remainder as 97, 98 and 02, because each pair
  // differs by 97, so only the check-digit range decides between them.
  expect_all(
      {
          {"spaces", "GB82 WEST 1234 5698 7654 32", true},
          {"hyphens", "GB82-WEST-1234-5698-7654-32", true},
          {"compact", "GB82WEST12345698765432", true},
          {"lower_case", "gb82 west 1234 5698 7654 32", true},
          {"tab_newline_form_feed_return", "GB82\tWEST\n1234\f5698\r7654 32", true},
          {"unicode_spaces", "GB82\u00A0WEST\u20071234\u202F5698\u30007654\u205F32", true},
          {"changed_digit", "GB82 WEST 1234 5698 7654 33", false},
          {"changed_check_digit", "GB83 WEST 1234 5698 7654 32", false},
          {"vertical_tab_kept", "GB82\vWEST12345698765432", false},
          {"next_line_kept", "GB82\u0085WEST12345698765432", false},
          {"line_separator_kept", "GB82\u2028WEST12345698765432", false},
          {"zero_width_space_kept", "GB82\u200BWEST12345698765432", false},
          {"wrong_country_length", "GB82WEST12345698765432X", false},
          {"shortest_country", "NO9386011117947", true},
          {"longest_country", "LC55HEMM000100010012001200023015", true},
          {"fourteen_bytes", "NO938601111794", false},
          {"thirty_five_bytes", "GB82WEST123456987654321234567890123", false},
          {"unknown_country_with_good_checksum", "US02WEST12345698765432", false},
          {"check_digits_00_would_pass_mod97", "GB00WEST00000000000065", false},
          {"check_digits_97", "GB97WEST00000000000065", true},
          {"check_digits_01_would_pass_mod97", "GB01WEST00000000000047", false},
          {"check_digits_98", "GB98WEST00000000000047", true},
          {"check_digits_99_would_pass_mod97", "GB99WEST00000000000029", false},
          {"check_digits_02", "GB02WEST00000000000029", true},
          {"letter_in_check_digits", "GB8AWEST12345698765432", false},
          {"punctuation_in_body", "GB82WEST1234569876543.", false},
          {"non_ascii_in_body", "GB82WEST12345698765\u00E9", false},
          {"invalid_byte_in_body", "GB82WEST123456987654\xFF", false},
          {"empty", "", false},
      },
      is_valid_iban);
}

TEST(IbanCountryLength, Table) {
  // Only exactly two upper-case letters are looked up; lower case, one or three letters and the
  // empty string give no length.
  EXPECT_EQ(iban_country_length("CH"), 21u);
  EXPECT_EQ(iban_country_length("NO"), 15u);
  EXPECT_EQ(iban_country_length("LC"), 32u);
  EXPECT_EQ(iban_country_length("XK"), 20u);
  EXPECT_EQ(iban_country_length("US"), std::nullopt);
  EXPECT_EQ(iban_country_length("ch"), std::nullopt);
  EXPECT_EQ(iban_country_length("CHE"), std::nullopt);
  EXPECT_EQ(iban_country_length("C"), std::nullopt);
  EXPECT_EQ(iban_country_length(""), std::nullopt);
}

TEST(IbanCountryLength, KnowsExactlySeventyFourCountries) {
  int known = 0;
  // All 676 upper-case pairs are tried, so the count catches an extra table entry as well as a
  // missing one.
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) {
      // The array has no terminating zero, so the view is built with an explicit length of two.
      const char code[] = {a, b};
      if (iban_country_length(std::string_view(code, 2))) ++known;
    }
  }
  EXPECT_EQ(known, 74);
}

TEST(IsValidAhv13, Table) {
  // Dots, spaces and letters are skipped and exactly thirteen digits are needed; a correct check
  // digit does not save a number that does not start with 756.
  expect_all(
      {
          {"dots", "756.1234.5678.97", true},
          {"compact", "7561234567897", true},
          {"spaces", "756 1234 5678 97", true},
          {"letters_ignored", "AHV: 756.1234.5678.97", true},
          {"wrong_check_digit", "756.1234.5678.90", false},
          {"prefix_757_with_good_check_digit", "757.1234.5678.96", false},
          {"fourteen_digits", "756.1234.5678.970", false},
          {"twelve_digits", "756.1234.5678.9", false},
          {"empty", "", false},
      },
      is_valid_ahv13);
}

TEST(IsValidUidMod11, Table) {
  // CHE must open the text, in any case, followed by exactly nine digits, with separators and a
  // trailing MWST passed over. A remainder of one leaves no single check digit, so both tries
  // there are refused, and the all-zero number is refused too.
  expect_all(
      {
          {"hyphen_and_dots", "CHE-123.456.788", true},
          {"lower_case_compact", "che123456788", true},
          {"spaces_and_suffix", "CHE 123 456 788 MWST", true},
          {"remainder_zero_check_zero", "CHE-000.010.010", true},
          {"wrong_check_digit", "CHE-123.456.789", false},
          {"all_zero", "CHE-000.000.000", false},
          {"remainder_one_check_zero", "CHE-030.000.000", false},
          {"remainder_one_check_one", "CHE-030.000.001", false},
          {"ten_digits", "CHE-123.456.7880", false},
          {"eight_digits", "CHE-123.456.78", false},
          {"missing_prefix", "CH-123.456.788", false},
          {"prefix_not_first", "XCHE-123.456.788", false},
          {"prefix_only", "CHE", false},
      },
      is_valid_uid_mod11);
}

TEST(IsValidCalendarDate, Table) {
  struct DateCase {
    const char* name;
    std::uint32_t day, month, year;
    bool valid;
  };
  // Years run only from 1900 to 2099, and leap years follow the Gregorian rule: 2000, divisible by
  // 400, is one, and 1900, divisible by 100 only, is not.
  const DateCase cases[] = {
      {"leap_400", 29, 2, 2000, true},      {"leap_4", 29, 2, 2024, true},
      {"not_leap_100", 29, 2, 1900, false}, {"not_leap", 29, 2, 2023, false},
      {"feb_28", 28, 2, 2023, true},        {"april_31", 31, 4, 2020, false},
      {"april_30", 30, 4, 2020, true},      {"december_31", 31, 12, 2099, true},
      {"first_year", 1, 1, 1900, true},     {"year_1899", 31, 12, 1899, false},
      {"year_2100", 1, 1, 2100, false},     {"day_0", 0, 1, 2020, false},
      {"month_0", 1, 0, 2020, false},       {"month_13", 1, 13, 2020, false},
      {"day_32", 32, 1, 2020, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_calendar_date(c.day, c.month, c.year), c.valid);
  }
}

TEST(DecodeBase64Bytes, Table) {
  struct DecodeCase {
    const char* name;
    std::string text;
    std::optional<std::string> bytes;
  };
  // Twelve characters give nine bytes and fourteen give ten; eleven, which would carry eight
  // bytes, and thirteen, with one character left over, are refused. Padding counts only at the end
  // and only where it fills out a multiple of four. Both alphabets may be mixed, and a final
  // character's unused low bits are ignored.
  const DecodeCase cases[] = {
      {"eleven_chars", "QUJDREVGR0h", std::nullopt},
      {"twelve_chars", "QUJDREVGR0hJ", "ABCDEFGHI"},
      {"fourteen_chars", "QUJDREVGR0hJSg", "ABCDEFGHIJ"},
      {"thirteen_chars", "QUJDREVGR0hJS", std::nullopt},
      {"two_pads", "QUJDREVGR0hJSg==", "ABCDEFGHIJ"},
      {"one_pad", "QUJDREVGR0hJSks=", "ABCDEFGHIJK"},
      {"two_pads_length_not_multiple_of_4", "QUJDREVGR0hJ==", std::nullopt},
      {"three_pads", "QUJDREVGR0hJSg===", std::nullopt},
      {"pad_in_the_middle", "QUJD=EVGR0hJSg", std::nullopt},
      {"unused_low_bits_not_checked", "QUJDREVGR0hJSh", "ABCDEFGHIJ"},
      {"mixed_url_safe_and_standard", "-/+_-/+_-/+_", "\xFB\xFF\xBF\xFB\xFF\xBF\xFB\xFF\xBF"},
      {"space", "QUJDREVG R0hJ", std::nullopt},
      {"non_ascii", "QUJDREVGR0h\xC3\xA9", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_base64_bytes(c.text);
    // A mismatch here returns from the whole test, so decoded is dereferenced only when both sides
    // hold bytes.
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value());
    if (decoded) {
      EXPECT_EQ(decoded->view(), *c.bytes);
    }
  }
}

TEST(EncodeBase64Nopad, Table) {
  struct EncodeCase {
    const char* name;
    std::string bytes;
    std::string standard;
    std::string url_safe;
  };
  // No padding is written: one byte gives two characters, two give three, three give four. The
  // last case produces both of the alphabet's final symbols, so url_safe's swap of + and / for -
  // and _ is checked at once.
  const EncodeCase cases[] = {
      {"empty", "", "", ""},
      {"one_byte", "a", "YQ", "YQ"},
      {"two_bytes", "ab", "YWI", "YWI"},
      {"three_bytes", "abc", "YWJj", "YWJj"},
      {"alphabet_ends", "\xFB\xFF", "+/8", "-_8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_base64_nopad(c.bytes, false).view(), c.standard);
    EXPECT_EQ(encode_base64_nopad(c.bytes, true).view(), c.url_safe);
  }
}

TEST(EncodeBase64Nopad, DecodesBackToEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // The lengths tried are 9, 92 and 175, each a prefix of bytes 0 to 255 in order; the next step,
  // 258, is past the end.
  for (std::size_t length = 9; length <= bytes.size(); length += 83) {
    SCOPED_TRACE(length);
    const std::string_view input(bytes.data(), length);
    for (const bool url_safe : {false, true}) {
      const auto decoded = decode_base64_bytes(encode_base64_nopad(input, url_safe).view());
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(decoded->view(), input);
    }
  }
}

}  // namespace
}  // namespace quivra_core::validators
