#pragma once

#include <array>
#include <string_view>

#include "app_handle.hpp"

namespace quivra_desktop_lib::app {

struct GlobalShortcutRow {
  std::string_view accelerator;
  // Formatted with the shell's display text of the refusal.
  std::string_view warning_prefix;
};

// Registration order: scrub, rehydrate, quick-paste window.
inline constexpr std::array<GlobalShortcutRow, 3> kGlobalShortcuts{{
    {"CmdOrCtrl+Shift+V", "Safe Paste shortcut unavailable: "},
    {"CmdOrCtrl+Shift+R", "Rehydrate shortcut unavailable: "},
    {"CmdOrCtrl+Shift+H", "Quick-Paste HUD shortcut unavailable: "},
}};

// Registers the three shortcuts; each refusal becomes one line of the status's shortcut warnings
// (appended under one hold of the lock, and only when there is one). Actions run on a press,
// synchronously on the loop thread; a release does nothing. On the loop thread; never fails.
void setup_global_shortcuts(const AppHandle& app);

}  // namespace quivra_desktop_lib::app
