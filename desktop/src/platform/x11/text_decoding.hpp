#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "platform/x11/text_forms.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::x11 {

// The property type an owner answered a text request with.
enum class AnswerType { string, utf8_string, compound_text, other };

// `too_large`: the text would pass the cap. `unreadable`: the bytes hold something we cannot read
// (a charset we do not convert, a broken escape), so there is no reading of them at all and the
// next form is to be asked.
enum class DecodeFailure { too_large, unreadable };

// The bytes an owner answered for a target of encoding `asked`, typed `type`, as valid UTF-8.
// The UTF-8 forms, text/plain and STRING are read as their target says whatever the type. For
// TEXT and COMPOUND_TEXT the type decides: STRING is Latin-1, UTF8_STRING is UTF-8. Under any
// other type, valid UTF-8 with non-ASCII characters and no escape but ESC ( B is UTF-8 labelled
// wrong, read without those designations of ASCII, which change no byte. Else COMPOUND_TEXT (or
// any type, when COMPOUND_TEXT was asked) is compound text, and TEXT under any other type is
// compound text only when it holds an escape and either an escape starts a compound segment or
// the bytes are no valid UTF-8 (a terminal's colour escape is no charset switch); else it is read
// as text/plain. The size is judged before anything is copied. Pure: any thread.
[[nodiscard]] std::expected<quivra_core::SecretString, DecodeFailure> decode_text_answer(
    TextEncoding asked, AnswerType type, std::string_view bytes, std::size_t max_bytes);

}  // namespace quivra_desktop_lib::platform::x11
