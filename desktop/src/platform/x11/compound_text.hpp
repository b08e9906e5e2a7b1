#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::x11 {

// Text in an encoding of X text properties (`encoding`: COMPOUND_TEXT, STRING or UTF8_STRING) as
// valid UTF-8, converted by Xlib, whose UTF-8 conversion works in any locale, "C" included. The
// NUL-separated strings of a text list are joined by newlines. Bytes Xlib cannot convert are taken
// as text/plain (UTF-8 when valid, else Latin-1), so an odd owner's text is still read. Nothing
// when the result would pass `max_bytes`. Xlib's list is wiped before it is freed. Runs on the
// connection's thread (it may intern atoms).
[[nodiscard]] std::optional<quivra_core::SecretString> utf8_from_text_property(
    Display* display, Atom encoding, std::string_view bytes, std::size_t max_bytes);

}  // namespace quivra_desktop_lib::platform::x11
