#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "quivra_core/secret_string.hpp"
#include "support/wiping_allocator.hpp"

// The bodies of JSON strings that carry user text, read and written in runs of plain bytes rather
// than one character at a time: a request or reply can hold half a megabyte of text.
namespace quivra_desktop_lib::support {

// Appends `text` to `out` as the body of a JSON string, without the quotes, as a compact JSON
// writer spells it: quote and backslash escaped, control characters as \b \f \n \r \t or \u00xx,
// every other character as its UTF-8 bytes. False when `text` is not valid UTF-8 (`out` then holds
// part of the body).
[[nodiscard]] bool append_json_escaped(std::string_view text, quivra_core::SecretString& out);

// Decodes the body of the JSON string that starts at `pos`, just past its opening quote, appends
// it to `out`, and returns the position just past its closing quote. None for anything a strict
// reader refuses: a raw control character, an unknown escape, a \u escape without four hex digits
// or with a lone surrogate, no closing quote. `text` must be valid UTF-8.
[[nodiscard]] std::optional<std::size_t> decode_json_string(std::string_view text, std::size_t pos,
                                                            WipingString& out);

}  // namespace quivra_desktop_lib::support
