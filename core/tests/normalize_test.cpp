#include "normalize.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <string>

#include "quivra_core/engine.hpp"
#include "quivra_core/unicode.hpp"

namespace quivra_core {
namespace {

struct NormalizeCase {
  const char* name;
  std::string input;
  std::string expected;
  std::size_t removed;
};

TEST(StripAndNormalizeText, Table) {
  const NormalizeCase cases[] = {
      {"empty", "", "", 0},
      {"zero_width_space", "a\u200Bb", "ab", 1},
      {"no_break_space", "a\u00A0b", "a b", 0},
      {"line_separator_joins", "a\u2028b", "ab", 1},
      {"paragraph_separator", "a\u2029b", "ab", 1},
      {"mongolian_vowel_separator_removed", "a\u180Eb", "ab", 1},
      {"mongolian_fvs4_kept", "a\u180Fb", "a\u180Fb", 0},
      {"counts_code_points_not_bytes", "\uFEFF\uFEFF\uFEFF", "", 3},
      {"soft_hyphen", "Hel\u00ADlo", "Hello", 1},
      {"bidi_override", "\u202Eabc\u202C", "abc", 2},
      {"word_joiner_block_end", "a\u206Fb", "ab", 1},
      {"tag_characters", "x\U000E0041\U000E007Fy", "xy", 2},
      {"variation_selector_supplement", "x\U000E0100y", "xy", 1},
      {"shorthand_format_control", "x\U0001BCA0y", "xy", 1},
      {"musical_format", "x\U0001D173y", "xy", 1},
      {"typographic_spaces", "a\u2000b\u200Ac\u202Fd\u205Fe\u3000f\u1680g", "a b c d e f g", 0},
      {"controls_kept", "a\tb\r\nc\u0085d", "a\tb\r\nc\u0085d", 0},
      {"other_text_byte_for_byte", "Grüße, 日本 😀", "Grüße, 日本 😀", 0},
      {"invalid_bytes_kept", std::string("a\xFF\xC3") + "b", std::string("a\xFF\xC3") + "b", 0},
      {"truncated_sequence_at_end", std::string("ab\xE2\x80"), std::string("ab\xE2\x80"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NormalizedText result = strip_and_normalize_text(c.input);
    EXPECT_EQ(result.text.view(), c.expected);
    EXPECT_EQ(result.removed, c.removed);
  }
}

// The quick check decodes only characters that may change; it must still agree with normalising
// for every character, or a reply that needs normalising would be used as it stands.
TEST(IsNormalized, AgreesWithNormalizingForEveryCodePoint) {
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // Long enough to be read eight bytes at a time.
    SecretString text("abc");
    unicode::append_utf8(c, text);
    text.append("defghijklmnop");
    const bool unchanged = strip_and_normalize_text(text.view()).text == text;
    ASSERT_EQ(is_normalized(text.view()), unchanged) << "U+" << std::hex << std::uint32_t{c};
  }
}

TEST(IsNormalized, AgreesWithNormalizingOnInvalidAndMixedBytes) {
  const std::string cases[] = {
      "",
      "\xC2",
      "\xC2\xA0",
      "\xCD\x8F",
      "x\xC2\xA0",
      "\xC2\xC2\xA0",
      "\xE2\x80",
      "\xE2\x80\xE2\x80\x8B\x8B",
      "\xC3\xE2\x80\x8B",
      "\xF3\xA0\x80",
      "\xED\xA0\x80\xC2\xAD",
      "\x80\xA0\xC2",
      "abcdefgh\xE3\x80\x80",
      "abcdefg\xE3\x80\x80",
      "\uFEFFabcdefgh",
      "\xC3\xA9\xC3\xA4\xC3\xBC\xE2\x80\x93\xC2\xAB",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_normalized(text), strip_and_normalize_text(text).text == text);
  }
}

}  // namespace
}  // namespace quivra_core
