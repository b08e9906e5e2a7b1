#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quivra_desktop_lib::state {

// How the application watches the clipboard: Mode 1 on demand by shortcut, Mode 2 the automatic
// watcher (the default), Mode 3 requests from the companion application over the socket.
enum class OperatingMode : std::uint8_t { shortcut = 0, clipboard_manager = 1, kel_companion = 2 };

inline constexpr std::array<std::string_view, 3> kOperatingModeNames = {
    "shortcut", "clipboard_manager", "kel_companion"};

[[nodiscard]] constexpr std::string_view operating_mode_name(OperatingMode mode) noexcept {
  return kOperatingModeNames[static_cast<std::size_t>(mode)];
}

}  // namespace quivra_desktop_lib::state
