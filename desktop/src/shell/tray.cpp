/*
 * Checks a TraySpec against the rules every backend shares, returning the first failure as a
 * display text.
 */
#include "shell/tray.hpp"

#include <set>

namespace quivra_desktop_lib::shell {

std::expected<void, std::string> validate_tray_spec(const TraySpec& spec) {
  if (spec.id.empty()) return std::unexpected("A tray needs an id.");
  // Separators go into this set too, so a separator cannot reuse an item's id.
  std::set<std::string, std::less<>> ids;
  for (const TrayMenuEntry& entry : spec.menu) {
    if (entry.id.empty()) return std::unexpected("A tray menu entry has no id.");
    if (!ids.insert(entry.id).second) {
      return std::unexpected("The tray menu id \"" + entry.id + "\" is used twice.");
    }
    if (entry.kind == TrayMenuEntry::Kind::item && entry.label.empty()) {
      return std::unexpected("The tray menu item \"" + entry.id + "\" has no label.");
    }
  }
  if (spec.icon) {
    const auto& icon = *spec.icon;
    // The multiplication is done in size_t so that large uint32 sizes do not wrap. For example, a
    // 16×16 icon needs 1024 bytes.
    const std::size_t expected = std::size_t{icon.width} * icon.height * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) {
      return std::unexpected("The tray icon's pixels do not match its size.");
    }
  }
  return {};
}

}  // namespace quivra_desktop_lib::shell
