#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quivra_desktop_lib::shell {

// A global shortcut: modifier keys and one key. `key` is the key's canonical name: "A" to "Z",
// "0" to "9", "F1" to "F24", or one of the named keys ("Space", "Tab", "Enter", "Escape",
// "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left",
// "Right", "Plus", "Minus", "Equal", "Comma", "Period", "Slash", "Semicolon", "Quote",
// "BracketLeft", "BracketRight", "Backslash", "Backquote").
struct Accelerator {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string key;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Reads an accelerator such as "CmdOrCtrl+Shift+V": modifiers, then exactly one key, joined by
// '+'; parts compared without regard to ASCII case, blanks around a part ignored. "CmdOrCtrl"
// (also "CommandOrControl") is Ctrl on this platform; "Cmd", "Command", "Meta" and "Super" are the
// Super key; "Option" is Alt. Error: a display text naming the accelerator and the fault (an empty
// part, an unknown name, a modifier given twice, no key, a second key or a modifier after the key).
[[nodiscard]] std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

// "Ctrl+Alt+Shift+Super+V" order, only the modifiers that are set: the form the user reads.
[[nodiscard]] std::string accelerator_display_text(const Accelerator& accelerator);

}  // namespace quivra_desktop_lib::shell
