#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "platform/x11/text_decoding.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::x11 {

// Compound text as valid UTF-8. Read: ASCII in the left half (ESC ( B), the ISO 8859 right halves
// (ESC - F, Latin-1 until one is designated), UTF-8 segments (ESC % G ... ESC % @) and the
// direction marks, which are dropped; other control bytes are kept as they are. Anything else (a
// double-byte or 94-character set, an extended segment, an unknown sequence, a byte the designated
// set leaves undefined) is `unreadable`. The NUL-separated strings of a text list are joined by
// newlines. `too_large` when the result would pass `max_bytes`, judged before anything is copied.
// Uses no global state: any thread.
[[nodiscard]] std::expected<quivra_core::SecretString, DecodeFailure> utf8_from_compound_text(
    std::string_view bytes, std::size_t max_bytes);

// Whether an escape in `bytes` starts a charset designation, a UTF-8 segment or an extended
// segment of compound text; other escapes (a terminal's colours) are no sign of compound text.
[[nodiscard]] bool has_compound_escape(std::string_view bytes);

}  // namespace quivra_desktop_lib::platform::x11
