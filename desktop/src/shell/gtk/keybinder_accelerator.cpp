/*
 * Turns an Accelerator into the text that keybinder and GTK parse. Modifiers are written first in
 * a fixed order, then the key under its X keysym name.
 */
#include "shell/gtk/keybinder_accelerator.hpp"

#include <string_view>
#include <utility>

namespace quivra_desktop_lib::shell::gtk {

namespace {

// Canonical key names whose X keysym is spelt differently; letters, digits and F-keys are the
// same in both.
constexpr std::pair<std::string_view, std::string_view> kKeysyms[] = {
    {"Space", "space"},
    {"Enter", "Return"},
    {"Backspace", "BackSpace"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Plus", "plus"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
    {"Backslash", "backslash"},
    {"Backquote", "grave"},
};

}  // namespace

// For example, ctrl and shift with key "PageUp" give "<Ctrl><Shift>Page_Up". A key missing from
// the table, such as "V" or "F5", is passed through unchanged.
std::string keybinder_accelerator(const Accelerator& accelerator) {
  std::string out;
  if (accelerator.ctrl) out += "<Ctrl>";
  if (accelerator.alt) out += "<Alt>";
  if (accelerator.shift) out += "<Shift>";
  if (accelerator.super) out += "<Super>";
  std::string_view key = accelerator.key;
  for (const auto& [name, keysym] : kKeysyms) {
    if (name == key) key = keysym;
  }
  out += key;
  return out;
}

}  // namespace quivra_desktop_lib::shell::gtk
