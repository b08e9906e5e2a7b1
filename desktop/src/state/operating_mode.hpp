#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

namespace quivra_desktop_lib::state {

enum class OperatingMode : std::uint8_t {
  // Scrub on demand by shortcut.
  shortcut = 0,
  // The automatic clipboard watcher (the initial mode).
  clipboard_manager = 1,
  // The companion application over the local socket.
  kel_companion = 2,
};

inline constexpr std::array<std::string_view, 3> kOperatingModeNames = {
    "shortcut", "clipboard_manager", "kel_companion"};

// The JSON form ("clipboard_manager", ...).
[[nodiscard]] std::string_view operating_mode_name(OperatingMode mode) noexcept;
// The compliance receipt's wording ("Mode 2 (Auto-Shield Clipboard Manager)", ...).
[[nodiscard]] std::string_view operating_mode_receipt_label(OperatingMode mode) noexcept;

void to_json(nlohmann::ordered_json& out, OperatingMode mode);

}  // namespace quivra_desktop_lib::state
