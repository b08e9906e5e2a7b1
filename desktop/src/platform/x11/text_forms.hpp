#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quivra_desktop_lib::platform::x11 {

// How the bytes of a plain-text target become text, in the order the targets are asked: the
// UTF-8 forms carry any text unchanged; text/plain names no charset (UTF-8 when valid, else
// Latin-1); COMPOUND_TEXT can carry any text through its charset switches; TEXT is whatever
// encoding the owner picks, told by the answer's type; STRING holds Latin-1 only, so an owner
// must drop or replace everything else there.
enum class TextEncoding { utf8, utf8_or_latin1, compound, owner_chosen, latin1 };

// The encoding of `target` when it is a plain-text form we read; none for every other target.
// MIME names are matched without regard to case; the charset parameter may be spaced.
[[nodiscard]] std::optional<TextEncoding> plain_text_encoding(std::string_view target);

// The seam's type for a target that carries text we do not read as plain text: a file list
// (kFileUrlType), HTML (kHtmlType), RTF (kRtfType), or any other MIME type that carries text
// (`is_mime_text_type`: text/*, XML, JSON, Qt's rich text) under its lower-case name. None for
// plain-text forms and for everything else.
[[nodiscard]] std::optional<std::string> other_text_seam_type(std::string_view target);

}  // namespace quivra_desktop_lib::platform::x11
