#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::x11 {

// Clipboard bytes from another client as UTF-8 text. Each maximal ill-formed sequence becomes one
// U+FFFD. The result size is measured before anything is copied: nothing when it would pass
// `max_bytes`. Linear in the input.
[[nodiscard]] std::optional<quivra_core::SecretString> utf8_from_foreign_bytes(
    std::string_view bytes, std::size_t max_bytes);

// Latin-1 (the STRING target) as UTF-8; nothing when the result would pass `max_bytes`.
[[nodiscard]] std::optional<quivra_core::SecretString> utf8_from_latin1(std::string_view bytes,
                                                                        std::size_t max_bytes);

// A short outside name (atom names, window classes) as valid UTF-8 without control characters,
// cut to `max_chars` characters. Not for user text: the result is an ordinary string.
[[nodiscard]] std::string printable_name(std::string_view bytes, std::size_t max_chars);

// Length in bytes of the well-formed UTF-8 sequence starting at `bytes[at]`, or 0 when the bytes
// there do not start one; `consumed` then holds the length of the maximal ill-formed prefix (>= 1).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at, std::size_t& consumed);

}  // namespace quivra_desktop_lib::platform::x11
