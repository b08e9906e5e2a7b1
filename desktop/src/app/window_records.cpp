/*
 * Holds the fixed records of the three windows the shell creates. The main workbench is visible.
 * The hud and toast windows start hidden, undecorated, always on top and off the taskbar. The
 * toast is also transparent, shows only its card element and takes no focus. Lookup is a search by
 * label.
 */
#include "app/window_records.hpp"

#include <algorithm>
#include <array>

namespace quivra_desktop_lib::app {
namespace {

constexpr std::array<WindowRecord, 3> kWindowRecords{{
    {.label = "main",
     .url = "index.html",
     .title = "Quivra — Local PII & Secret Shield",
     .size = {1240, 820},
     .min_size = LogicalSize{960, 640}},
    {.label = "hud",
     .url = "/?mode=hud",
     .title = "Quivra Quick-Paste HUD",
     .size = {560, 460},
     .min_size = LogicalSize{420, 320},
     .resizable = false,
     .visible = false,
     .decorations = false,
     .always_on_top = true,
     .skip_taskbar = true},
    {.label = "toast",
     .url = "/?mode=toast",
     .title = "Quivra Shield Alert",
     .size = {456, 184},
     .min_size = std::nullopt,
     .resizable = false,
     .focused = false,
     .transparent = true,
     .shows_only = ".qv-toast-card",
     .countdown = ".qv-toast-progress-bar",
     .visible = false,
     .decorations = false,
     .always_on_top = true,
     .skip_taskbar = true,
     .shadow = false},
}};

}  // namespace

std::span<const WindowRecord> window_records() noexcept {
  return kWindowRecords;
}

std::optional<WindowRecord> find_window(std::string_view label) noexcept {
  // Linear search over the three records that compares only the label. An unknown or empty label
  // yields none; a match is returned as a copy.
  const auto* found = std::ranges::find(kWindowRecords, label, &WindowRecord::label);
  if (found == kWindowRecords.end()) return std::nullopt;
  return *found;
}

}  // namespace quivra_desktop_lib::app
