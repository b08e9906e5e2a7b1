#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::support {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes the character at `pos` and moves `pos` past it. A byte that does not start a
// well-formed sequence (overlong, surrogate, beyond U+10FFFF, truncated) decodes as U+FFFD and
// advances one byte, so the walk is linear and never reads past the end. Requires pos < size.
[[nodiscard]] char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept;

// Bytes of the UTF-8 form of `cp` (a scalar value).
[[nodiscard]] constexpr std::size_t utf8_length(char32_t cp) noexcept {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Appends the UTF-8 form of `cp` (a scalar value) to `out`.
void append_utf8(std::string& out, char32_t cp);

[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// `text` with every ill-formed byte replaced by U+FFFD.
[[nodiscard]] std::string to_valid_utf8(std::string_view text);

// The same for user text: the copy is owned by a wiping string, and a valid text is copied once.
[[nodiscard]] quivra_core::SecretString to_valid_utf8_secret(std::string_view text);

// Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t cp) noexcept;

// Whether `text` holds nothing but Unicode white space (an empty text too).
[[nodiscard]] bool is_blank(std::string_view text) noexcept;

}  // namespace quivra_desktop_lib::support
