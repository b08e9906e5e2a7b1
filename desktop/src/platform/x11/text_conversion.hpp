#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::x11 {

// Clipboard bytes from another client as valid UTF-8 (ill-formed bytes become U+FFFD). The size of
// the result is measured before anything is copied: nothing when it would pass `max_bytes`.
[[nodiscard]] std::optional<quivra_core::SecretString> utf8_from_foreign_bytes(
    std::string_view bytes, std::size_t max_bytes);

// Latin-1 (the STRING target) as UTF-8; nothing when the result would pass `max_bytes`.
[[nodiscard]] std::optional<quivra_core::SecretString> utf8_from_latin1(std::string_view bytes,
                                                                        std::size_t max_bytes);

// Bytes of no declared charset (text/plain): UTF-8 when they are valid UTF-8, else Latin-1;
// nothing when the result would pass `max_bytes`.
[[nodiscard]] std::optional<quivra_core::SecretString> utf8_from_unlabelled_bytes(
    std::string_view bytes, std::size_t max_bytes);

// A short outside name (atom names, window classes) as valid UTF-8 without control characters,
// cut to `max_chars` characters. Not for user text: the result is an ordinary string.
[[nodiscard]] std::string printable_name(std::string_view bytes, std::size_t max_chars);

// C0 and C1 controls and DEL.
[[nodiscard]] constexpr bool is_control_character(char32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace quivra_desktop_lib::platform::x11
