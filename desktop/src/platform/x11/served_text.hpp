#pragma once

#include <array>
#include <string_view>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::x11 {

// How a target serves our own text: the UTF-8 bytes as they are, Latin-1, or TEXT (Latin-1 typed
// STRING when nothing is lost, else compound text when it carries the text, else UTF8_STRING).
enum class TextForm { utf8, latin1, text };

struct TextTarget {
  const char* name;
  TextForm form;
};

// The targets our text is served as, in the order TARGETS lists them: UTF-8 forms first, so
// readers that take the first plain-text form lose nothing.
inline constexpr std::array<TextTarget, 5> kTextTargets = {{
    {"UTF8_STRING", TextForm::utf8},
    {"text/plain;charset=utf-8", TextForm::utf8},
    {"STRING", TextForm::latin1},
    {"TEXT", TextForm::text},
    {"text/plain", TextForm::utf8},
}};

// Valid UTF-8 `utf8` as Latin-1, one "?" for each character Latin-1 lacks (an ill-formed byte
// counts as one such character). `complete` tells that no character was replaced.
struct Latin1Text {
  quivra_core::SecretString bytes;
  bool complete = true;
};
[[nodiscard]] Latin1Text latin1_from_utf8(std::string_view utf8);

// Whether one UTF-8 segment of compound text carries `utf8` byte for byte: it holds no ESC, which
// would start a control sequence in the segment, and no NUL, which would end a string of a list.
[[nodiscard]] bool compound_text_carries(std::string_view utf8);

// `utf8` as COMPOUND_TEXT: a single UTF-8 segment, switched into and back out of. Exact only when
// `compound_text_carries(utf8)`.
[[nodiscard]] quivra_core::SecretString compound_text_from_utf8(std::string_view utf8);

}  // namespace quivra_desktop_lib::platform::x11
