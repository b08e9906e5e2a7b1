#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::x11 {

// A value under a type name of its own (markers such as the own-write type), served as 8-bit data
// of that type.
struct TypedValue {
  std::string type;
  std::string value;
};

// What the application puts on the clipboard: the text, offered in the forms of kTextTargets
// (served_text.hpp), and typed values. An item without text and values is the empty item
// a clear leaves behind.
struct ClipboardItem {
  std::optional<quivra_core::SecretString> text;
  std::vector<TypedValue> values;
};

}  // namespace quivra_desktop_lib::platform::x11
