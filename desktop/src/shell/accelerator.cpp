/*
 * Parses shortcut text such as "CmdOrCtrl+Shift+K" into modifier flags plus one canonical key
 * name, and formats an Accelerator back into display text. The text is split on '+'; each part is
 * trimmed of spaces and tabs, lower-cased, and looked up first as a modifier and then as a key.
 * Modifiers must come before the single key, and none may repeat. The display text always lists
 * modifiers in the order Ctrl, Alt, Shift, Super, whatever the input order.
 */
#include "shell/accelerator.hpp"

#include <array>
#include <optional>
#include <utility>

namespace quivra_desktop_lib::shell {

namespace {

// "cmd", "command" and "meta" map to super, while the "cmdorctrl" family maps to ctrl.
enum class Modifier { ctrl, alt, shift, super };

struct ModifierName {
  std::string_view name;
  Modifier modifier;
};

// Every entry is lower case, because lookups compare against already lower-cased parts.
constexpr std::array kModifierNames{
    ModifierName{"cmdorctrl", Modifier::ctrl},    ModifierName{"commandorcontrol", Modifier::ctrl},
    ModifierName{"cmdorcontrol", Modifier::ctrl}, ModifierName{"commandorctrl", Modifier::ctrl},
    ModifierName{"ctrl", Modifier::ctrl},         ModifierName{"control", Modifier::ctrl},
    ModifierName{"alt", Modifier::alt},           ModifierName{"option", Modifier::alt},
    ModifierName{"shift", Modifier::shift},       ModifierName{"super", Modifier::super},
    ModifierName{"cmd", Modifier::super},         ModifierName{"command", Modifier::super},
    ModifierName{"meta", Modifier::super},
};

// Spellings of the named keys (lower case) and their canonical names.
constexpr std::pair<std::string_view, std::string_view> kNamedKeys[] = {
    {"space", "Space"},
    {"tab", "Tab"},
    {"enter", "Enter"},
    {"return", "Enter"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"up", "Up"},
    {"arrowup", "Up"},
    {"down", "Down"},
    {"arrowdown", "Down"},
    {"left", "Left"},
    {"arrowleft", "Left"},
    {"right", "Right"},
    {"arrowright", "Right"},
    {"plus", "Plus"},
    {"minus", "Minus"},
    {"-", "Minus"},
    {"equal", "Equal"},
    {"=", "Equal"},
    {"comma", "Comma"},
    {",", "Comma"},
    {"period", "Period"},
    {".", "Period"},
    {"slash", "Slash"},
    {"/", "Slash"},
    {"semicolon", "Semicolon"},
    {";", "Semicolon"},
    {"quote", "Quote"},
    {"'", "Quote"},
    {"bracketleft", "BracketLeft"},
    {"[", "BracketLeft"},
    {"bracketright", "BracketRight"},
    {"]", "BracketRight"},
    {"backslash", "Backslash"},
    {"\\", "Backslash"},
    {"backquote", "Backquote"},
    {"`", "Backquote"},
};

// Only ASCII letters are lowered, so a non-ASCII part matches nothing and is refused as an unknown
// key.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Only spaces and tabs are trimmed, so "Ctrl + Shift + A" parses the same as "Ctrl+Shift+A".
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<Modifier> modifier_named(std::string_view lower) {
  for (const auto& entry : kModifierNames) {
    if (entry.name == lower) return entry.modifier;
  }
  return std::nullopt;
}

// Single letters become upper case ("k" becomes "K"), and digits stay as they are.
std::optional<std::string> key_named(std::string_view lower) {
  if (lower.size() == 1) {
    const char c = lower.front();
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if (c >= '0' && c <= '9') return std::string(1, c);
  }
  // Handles "f1" to "f24". "f01" is refused by the leading-zero test, "f0" and "f25" by the range,
  // and "fn" at its first non-digit. A lone "f" has already been taken as the letter F.
  if (lower.size() >= 2 && lower.size() <= 3 && lower.front() == 'f') {
    int number = 0;
    for (const char c : lower.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (lower[1] != '0' && number >= 1 && number <= 24) return "F" + std::to_string(number);
    return std::nullopt;
  }
  for (const auto& [spelling, name] : kNamedKeys) {
    if (spelling == lower) return std::string(name);
  }
  return std::nullopt;
}

// Returns a reference so the parser can test and set the flag in one place. The super case breaks
// out of the switch so that every path returns.
bool& flag_of(Accelerator& accelerator, Modifier modifier) {
  switch (modifier) {
    case Modifier::ctrl:
      return accelerator.ctrl;
    case Modifier::alt:
      return accelerator.alt;
    case Modifier::shift:
      return accelerator.shift;
    case Modifier::super:
      break;
  }
  return accelerator.super;
}

}  // namespace

// Example: "Ctrl++" splits into "Ctrl", "" and "", and is refused at the empty part, so a plus key
// has to be written as "plus".
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  // The error quotes the whole original text, untrimmed.
  const auto refuse = [text](std::string_view reason) {
    return std::unexpected("Invalid accelerator \"" + std::string(text) +
                           "\": " + std::string(reason) + ".");
  };
  Accelerator accelerator;
  bool have_key = false;
  std::size_t start = 0;
  while (true) {
    // When there is no further '+', npos takes the rest of the text as the last part.
    const std::size_t plus = text.find('+', start);
    const std::string_view part =
        trim_blanks(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start));
    // An empty input reports "no key". A leading, trailing or doubled '+' such as "Ctrl+" reports
    // "empty part".
    if (part.empty()) return refuse(text.empty() ? "no key" : "empty part");
    const std::string lower = lower_ascii(part);
    if (const auto modifier = modifier_named(lower)) {
      // Modifiers after the key are refused, e.g. "A+Ctrl", even though such a key would still
      // have been unique.
      if (have_key) return refuse("modifier \"" + std::string(part) + "\" after the key");
      bool& flag = flag_of(accelerator, *modifier);
      // Synonyms count as repeats: "Ctrl+Control+A" is refused because both names set the same
      // flag.
      if (flag) return refuse("modifier \"" + std::string(part) + "\" given twice");
      flag = true;
    } else if (auto key = key_named(lower)) {
      if (have_key) return refuse("more than one key");
      accelerator.key = std::move(*key);
      have_key = true;
    } else {
      return refuse("unknown key \"" + std::string(part) + "\"");
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Reached with modifiers alone, such as "Ctrl+Shift".
  if (!have_key) return refuse("no key");
  return accelerator;
}

// Example: parsing "shift+cmd+esc" and formatting it gives "Shift+Super+Escape".
std::string accelerator_display_text(const Accelerator& accelerator) {
  std::string out;
  if (accelerator.ctrl) out += "Ctrl+";
  if (accelerator.alt) out += "Alt+";
  if (accelerator.shift) out += "Shift+";
  if (accelerator.super) out += "Super+";
  out += accelerator.key;
  return out;
}

}  // namespace quivra_desktop_lib::shell
