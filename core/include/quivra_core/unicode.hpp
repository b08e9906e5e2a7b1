#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quivra_core/secret_string.hpp"

// The engine's one door to Unicode data (ICU underneath). Every routine is safe on any bytes: an
// invalid UTF-8 byte is one opaque character of length 1 that has no property.
namespace quivra_core::unicode {

// One decoded character: its code point and how many bytes it takes. `valid` is false for an
// invalid byte, which is reported as U+FFFD with length 1.
struct DecodedChar {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Decodes the character at `pos` (< text.size()); never reads past the end of `text`.
[[nodiscard]] DecodedChar decode_at(std::string_view text, std::size_t pos) noexcept;
// The start of the character that ends just before `pos` (0 < pos <= text.size()).
[[nodiscard]] std::size_t previous_char_start(std::string_view text, std::size_t pos) noexcept;
// True when the byte at `pos` starts a character (not a UTF-8 continuation byte); the end counts.
[[nodiscard]] inline bool is_char_boundary(std::string_view text, std::size_t pos) noexcept {
  return pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

// Unicode properties (not the locale-dependent C classes).
[[nodiscard]] bool is_white_space(char32_t c) noexcept;
[[nodiscard]] bool is_alphabetic(char32_t c) noexcept;
[[nodiscard]] bool is_uppercase(char32_t c) noexcept;
[[nodiscard]] bool is_lowercase(char32_t c) noexcept;
// Letters of any script and numeric characters (decimal, letter and other numbers).
[[nodiscard]] bool is_alphanumeric(char32_t c) noexcept;
// The space separators other than the ASCII space (no-break, Ogham, typographic, narrow, medium
// mathematical and ideographic spaces). A fixed list, so it needs no Unicode data.
[[nodiscard]] constexpr bool is_non_ascii_space_separator(char32_t c) noexcept {
  return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Root-locale full lower-case mapping of a whole string, with its context rules (final sigma).
// The result may hold user text, so it comes in a wiping owner.
[[nodiscard]] SecretString to_lower(std::string_view text);
// Appends exactly what `to_lower(text)` returns, without a temporary for ASCII text.
void append_to_lower(std::string_view text, SecretString& out);
// Appends the full lower-case mapping of one code point (one to three characters, no context).
void append_lower(char32_t c, SecretString& out);
// Full lower-case mappings of single code points, remembered for one pass over a text: a text
// repeats a few dozen non-ASCII letters, and asking ICU for each one is the slow part of
// lower-casing. Holds lower-cased characters of user text, so it wipes itself when destroyed.
class LowerCaseCache {
 public:
  LowerCaseCache() = default;
  LowerCaseCache(const LowerCaseCache&) = delete;
  LowerCaseCache& operator=(const LowerCaseCache&) = delete;
  ~LowerCaseCache();

  // Appends exactly what `append_lower(c, out)` appends.
  void append_lower(char32_t c, SecretString& out);

 private:
  struct Slot {
    char32_t code_point;  // 0 (ASCII, never cached) marks an empty slot
    std::uint8_t length;
    char bytes[15];
  };
  // Cleared on first use only: most texts lowered are short and all ASCII.
  bool used_ = false;
  std::array<Slot, 64> slots_;
};

// The context-free full lower case of each two-byte character (U+0080 to U+07FF: the accented
// Latin, Greek and Cyrillic letters), asked of ICU once for the whole program, so lower-casing
// text needs no call per character. Holds no user text. The capital sigma, whose lower case
// depends on its neighbours, has no entry (length 0).
struct TwoByteLower {
  char bytes[4];
  std::uint8_t length;
  bool white_space;
};
inline constexpr char32_t kFirstTwoByteChar = 0x80;
inline constexpr char32_t kFirstThreeByteChar = 0x800;
using TwoByteLowerTable = std::array<TwoByteLower, kFirstThreeByteChar - kFirstTwoByteChar>;
[[nodiscard]] const TwoByteLowerTable& two_byte_lower_table();

// True unless `c` is its own full lower case; answered from a table built once for the whole
// program for the characters of three bytes and fewer. Holds no user text.
[[nodiscard]] bool changes_when_lowercased(char32_t c) noexcept;

// Appends the UTF-8 encoding of `c`.
void append_utf8(char32_t c, SecretString& out);

// Trims Unicode white space from both ends.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace quivra_core::unicode
