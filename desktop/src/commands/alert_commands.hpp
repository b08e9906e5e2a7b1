#pragma once

#include <string>

#include "app_handle.hpp"
#include "commands/command_bodies.hpp"

namespace quivra_desktop_lib::commands {

// The commands of the alert overlay. None rejects for a missing window or a failed hide.

// The last alert raised (left in its slot), or null when there is none, no slot is registered or
// the slot's lock is poisoned.
[[nodiscard]] CommandResult get_last_toast_payload(const AppHandle& app);

// Hides the overlay now and cancels its pending timed hide; the last alert stays in its slot.
// Reply: null.
[[nodiscard]] CommandResult hide_toast_overlay(const AppHandle& app);

// Raises a fixed sample alert with the user's alert settings, switched on whatever the user chose:
// `kind` "blocked" or "pii_restored" (exact, case-sensitive), any other text the "pii_removed"
// sample. Touches neither the clipboard, the history, the counters nor the status sentence; takes
// the state lock only to copy the settings. Reply: null.
[[nodiscard]] CommandResult preview_clipboard_alert(const AppHandle& app, const std::string& kind);

}  // namespace quivra_desktop_lib::commands
