#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "app_identity.hpp"
#include "shell/tray.hpp"

// The status item and its menu: the workbench, the quick-paste window, the Mode 1 clipboard
// actions, the three operating modes, arming, the shred and quitting with a wipe.
namespace quivra_desktop_lib::app {

inline constexpr std::string_view kTrayId = kOwnTrayId;
inline constexpr std::string_view kTrayTooltip = kOwnTrayTooltip;

// The thirteen entries in menu order; the shortcut labels use the platform's display texts.
[[nodiscard]] std::vector<shell::TrayMenuEntry> tray_menu_entries(const AppHandle& app);

// Runs the menu item `item_id`; an unknown id does nothing. On the loop thread.
void handle_tray_menu(const AppHandle& app, std::string_view item_id);

// A left button going up focuses the workbench; every other icon event is ignored.
void handle_tray_icon(const AppHandle& app, const shell::TrayIconEvent& event);

// Takes our own item off the clipboard if it is still there and wipes all in-memory data, under
// one hold of the state lock; then, with the lock released, gives up a page's PRIMARY selection.
void wipe_clipboard_and_ram(const AppHandle& app);

// Stops the managed engines, then releases the companion socket server (its file goes), each
// under its own lock. Harmless when repeated.
void stop_engines_and_socket(const AppHandle& app);

// Creates the status item with `icon` (none: the platform's own). The handlers hold the
// application weakly. Error: the shell's display text.
[[nodiscard]] std::expected<void, std::string> setup_tray(const AppHandle& app,
                                                          std::optional<shell::TrayIcon> icon);

}  // namespace quivra_desktop_lib::app
