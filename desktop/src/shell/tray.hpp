#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quivra_desktop_lib::shell {

// One entry of the tray menu: a plain enabled text item, or a separator. Every entry has an id;
// a chosen item reports its id.
struct TrayMenuEntry {
  enum class Kind { item, separator };
  Kind kind = Kind::item;
  std::string id;
  std::string label;  // empty for a separator
  friend bool operator==(const TrayMenuEntry&, const TrayMenuEntry&) = default;
};

// Straight (not premultiplied) RGBA pixels, rows top to bottom; rgba.size() == width*height*4.
struct TrayIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  friend bool operator==(const TrayIcon&, const TrayIcon&) = default;
};

enum class MouseButton { left, right, middle };
enum class MouseButtonState { up, down };

// What the pointer did on the tray icon. `button` and `button_state` are meaningful for clicks
// only (a double click reports its button).
struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  Kind kind = Kind::click;
  MouseButton button = MouseButton::left;
  MouseButtonState button_state = MouseButtonState::up;
  friend bool operator==(const TrayIconEvent&, const TrayIconEvent&) = default;
};

// Both run on the loop thread. The menu handler gets the chosen item's id; the icon handler the
// tray's id and the event.
using TrayMenuHandler = std::function<void(const std::string& item_id)>;
using TrayIconHandler = std::function<void(const std::string& tray_id, const TrayIconEvent&)>;

// A status item to create.
struct TraySpec {
  std::string id;
  std::string tooltip;
  std::optional<TrayIcon> icon;  // none: the platform's own placeholder
  std::vector<TrayMenuEntry> menu;
  // Whether a left click opens the menu. Backends whose tray host always opens the menu on a
  // click say so in their own contract.
  bool menu_on_left_click = true;
  TrayMenuHandler on_menu;
  TrayIconHandler on_icon;
};

// Checks what every backend requires of a spec: an id; entries with non-empty, distinct ids; items
// with a label; an icon whose pixels match its size. Error: a display text.
[[nodiscard]] std::expected<void, std::string> validate_tray_spec(const TraySpec& spec);

}  // namespace quivra_desktop_lib::shell
