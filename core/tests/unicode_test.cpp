/*
 * Tests the UTF-8 and case helpers. Decoding and backward stepping must treat each bad byte as a
 * one-byte character. Lower-casing must handle context rules such as final sigma, must pass
 * invalid bytes through, and must equal ICU's whole-string mapping of valid text. The character
 * properties are checked against ICU across ASCII and in a table of edge cases. A sweep over the
 * first two planes checks that changes_when_lowercased is true for every character that
 * append_lower alters.
 */
#include "quivra_core/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <string>

namespace quivra_core::unicode {
namespace {

// Every invalid case must give U+FFFD with length 1, so a caller stepping by length advances one
// byte and resynchronises on the next one.
TEST(DecodeAt, Table) {
  struct DecodeCase {
    const char* name;
    std::string_view text;
    std::size_t pos;
    char32_t code_point;
    std::size_t length;
    bool valid;
  };
  const DecodeCase cases[] = {
      {"ascii", "a", 0, U'a', 1, true},
      {"two_bytes", "\u00E9", 0, U'\u00E9', 2, true},
      {"three_bytes", "x\u20AC", 1, U'\u20AC', 3, true},
      {"four_bytes", "\U0001F600", 0, U'\U0001F600', 4, true},
      {"stray_byte", "\xFF", 0, U'\uFFFD', 1, false},
      {"continuation_byte", "a\x80", 1, U'\uFFFD', 1, false},
      {"overlong", "\xC0\xAF", 0, U'\uFFFD', 1, false},
      {"surrogate", "\xED\xA0\x80", 0, U'\uFFFD', 1, false},
      {"beyond_unicode", "\xF4\x90\x80\x80", 0, U'\uFFFD', 1, false},
      {"truncated_at_end", "ab\xE2\x82", 2, U'\uFFFD', 1, false},
      {"truncated_four_bytes", "\xF0\x9F\x98", 0, U'\uFFFD', 1, false},
      // The view ends inside the euro sign; the byte after it must not be read.
      {"view_ends_mid_character", std::string_view("\xE2\x82\xAC", 2), 0, U'\uFFFD', 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedChar decoded = decode_at(c.text, c.pos);
    EXPECT_EQ(decoded.code_point, c.code_point);
    EXPECT_EQ(decoded.length, c.length);
    EXPECT_EQ(decoded.valid, c.valid);
  }
}

// Stepping back matches decode_at's one-byte treatment: a stray or truncated continuation is its
// own character, so five continuation bytes from position 5 step back to 4, not 0.
TEST(PreviousCharStart, Table) {
  struct PreviousCase {
    const char* name;
    std::string_view text;
    std::size_t pos;
    std::size_t start;
  };
  const PreviousCase cases[] = {
      {"ascii", "ab", 2, 1},
      {"two_bytes", "a\u00E9", 3, 1},
      {"four_bytes", "\U0001F600", 4, 0},
      {"stray_continuation_after_ascii", "a\x80", 2, 1},
      {"stray_continuation_after_character", "\u00E9\x80", 3, 2},
      {"run_of_continuations", "\x80\x80\x80\x80\x80", 5, 4},
      {"truncated_sequence", "a\xE2\x82", 3, 2},
      {"first_character", "\u00E9", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(previous_char_start(c.text, c.pos), c.start);
  }
}

TEST(ToLower, Table) {
  struct LowerCase {
    const char* name;
    std::string text;
    std::string lower;
  };
  const LowerCase cases[] = {
      {"ascii", "Hello, World", "hello, world"},
      {"umlaut_and_double_s", "\u00DCSS", "\u00FCss"},
      {"capital_sharp_s", "STRA\u1E9EE", "stra\u00DFe"},
      {"final_sigma", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
      {"final_sigma_per_word", "\u039F\u0394\u039F\u03A3 \u039F\u0394\u039F\u03A3",
       "\u03BF\u03B4\u03BF\u03C2 \u03BF\u03B4\u03BF\u03C2"},
      {"sigma_inside_word", "\u03A3\u039F", "\u03C3\u03BF"},
      {"dotted_capital_i_root_locale", "\u0130", "i\u0307"},
      {"invalid_bytes_kept", "A\xFF\u00C4\xC3", "a\xFF\u00E4\xC3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_lower(c.text).view(), c.lower);
  }
}

// ICU's mapping of a whole valid string, which to_lower must equal however it splits the work.
std::string icu_lower(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", 0, &status);
  // Lower-casing can lengthen text, for example U+0130 from two bytes to three, so the buffer has
  // room beyond the input size; the resize trims it to the length ICU reports.
  std::string out(text.size() * 3 + 16, '\0');
  const int32_t length =
      ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                           static_cast<int32_t>(text.size()), &status);
  ucasemap_close(map);
  EXPECT_TRUE(U_SUCCESS(status));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

TEST(ToLower, AgreesWithWholeStringMapping) {
  // Letters whose lower case is longer, shorter, ASCII from non-ASCII, or context-dependent.
  const std::string_view pieces[] = {
      "A",      "z",      " ",      ".",      "'",          "\u00DC",       "\u00E9", "\u00C9",
      "\u1E9E", "\u0130", "\u212A", "\u03A3", "\u039F",     "\u0345",       "\u00AD", "\u2126",
      "\u0399", "\u0308", "\u1F88", "\u24B6", "\U00010400", "\u0041\u0301", "ss"};
  // Twelve random pieces per round, so context-dependent letters such as sigma, and combining
  // marks, land next to every other kind of piece.
  std::uint64_t state = 7;
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int n = 0; n < 12; ++n) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      text += pieces[(state >> 33) % std::size(pieces)];
    }
    ASSERT_EQ(to_lower(text).view(), icu_lower(text)) << "round " << round;
  }
}

// The ASCII shortcuts must answer exactly as ICU's properties do.
TEST(Properties, AsciiAgreesWithIcu) {
  // Covers all 128 ASCII code points, so any shortcut table must match ICU everywhere, not only on
  // letters.
  for (char32_t c = 0; c < 0x80; ++c) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_EQ(is_white_space(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c))));
    EXPECT_EQ(is_alphabetic(c), static_cast<bool>(u_isUAlphabetic(static_cast<UChar32>(c))));
    EXPECT_EQ(is_uppercase(c), static_cast<bool>(u_isUUppercase(static_cast<UChar32>(c))));
    EXPECT_EQ(is_lowercase(c), static_cast<bool>(u_isULowercase(static_cast<UChar32>(c))));
  }
}

// With no context, capital sigma becomes the medial form even as the last character, and U+0130
// still expands to two code points.
TEST(AppendLower, MapsOneCodePointWithoutContext) {
  SecretString out;
  append_lower(U'\u03A3', out);
  append_lower(U'A', out);
  append_lower(U'\u0130', out);
  EXPECT_EQ(out.view(), "\u03C3ai\u0307");
}

// The true answers for the ordinal, modifier letter and small roman numeral show the Unicode
// lowercase property, not the letter category, is expected; no-break space counts as white space
// while the zero-width space does not.
TEST(Properties, Table) {
  struct PropertyCase {
    const char* name;
    char32_t c;
    bool alphanumeric;
    bool white_space;
    bool uppercase;
    bool lowercase;
  };
  const PropertyCase cases[] = {
      {"ascii_upper", U'Z', true, false, true, false},
      {"ascii_lower", U'q', true, false, false, true},
      {"sharp_s", U'\u00DF', true, false, false, true},
      // Lowercase by the property though not a cased letter of category Ll.
      {"feminine_ordinal", U'\u00AA', true, false, false, true},
      {"modifier_small_h", U'\u02B0', true, false, false, true},
      {"small_roman_numeral", U'\u2170', true, false, false, true},
      {"ascii_digit", U'7', true, false, false, false},
      {"underscore", U'_', false, false, false, false},
      {"hyphen", U'-', false, false, false, false},
      {"space", U' ', false, true, false, false},
      {"accented_letter", U'\u00E9', true, false, false, true},
      {"cyrillic", U'\u0416', true, false, true, false},
      {"han", U'\u65E5', true, false, false, false},
      {"arabic_letter", U'\u0639', true, false, false, false},
      {"arabic_indic_digit", U'\u0663', true, false, false, false},
      {"roman_numeral_letter_number", U'\u216B', true, false, true, false},
      {"vulgar_fraction", U'\u00BD', true, false, false, false},
      {"superscript_two", U'\u00B2', true, false, false, false},
      {"middle_dot", U'\u00B7', false, false, false, false},
      {"euro_sign", U'\u20AC', false, false, false, false},
      {"combining_acute", U'\u0301', false, false, false, false},
      {"next_line", U'\u0085', false, true, false, false},
      {"no_break_space", U'\u00A0', false, true, false, false},
      {"ideographic_space", U'\u3000', false, true, false, false},
      {"zero_width_space", U'\u200B', false, false, false, false},
      {"mongolian_vowel_separator", U'\u180E', false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_alphanumeric(c.c), c.alphanumeric);
    EXPECT_EQ(is_white_space(c.c), c.white_space);
    EXPECT_EQ(is_uppercase(c.c), c.uppercase);
    EXPECT_EQ(is_lowercase(c.c), c.lowercase);
  }
}

// The lower-cased copy takes a character whose answer is false as its own lower case, so every
// character that lower-cases to something else must answer true.
TEST(ChangesWhenLowercased, HoldsForEveryCharacterThatLowerCasesToAnother) {
  // Planes 0 and 1 from U+0080; ASCII is covered by the properties test.
  for (char32_t c = 0x80; c < 0x20000; ++c) {
    // Surrogates are not scalar values and cannot be encoded as UTF-8.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    SecretString self;
    append_utf8(c, self);
    SecretString lowered;
    append_lower(c, lowered);
    if (lowered != self) {
      ASSERT_TRUE(changes_when_lowercased(c)) << std::hex << static_cast<std::uint32_t>(c);
    }
  }
}

TEST(TrimWhiteSpace, Table) {
  // U+3000 and U+0085 are trimmed like ASCII white space.
  EXPECT_EQ(trim_white_space(" \t\u3000x y\u0085\n"), "x y");
  EXPECT_EQ(trim_white_space("\u00A0\u00A0"), "");
  // A lone 0xA0 byte is not the two-byte no-break space, so it and 0xFF stay; only the valid
  // spaces around them go.
  EXPECT_EQ(trim_white_space(" \xFF x\xA0 "), "\xFF x\xA0");
}

}  // namespace
}  // namespace quivra_core::unicode
