/*
 * Registers the global shortcut table with the shell and maps each table row to its clipboard or
 * quick-paste action. Each callback holds only a weak handle, so a press after the application is
 * gone runs no action. Refusals are collected locally and then appended to the shared status.
 */
#include "app/global_shortcuts.hpp"

#include <string>
#include <vector>

#include "app/hud_control.hpp"
#include "clipboard/mode1_clipboard.hpp"
#include "state/desktop_state.hpp"
#include "support/stack_wipe.hpp"

namespace quivra_desktop_lib::app {

namespace {

void run_action(const AppHandle& app, std::size_t row) {
  // Every row past 1 opens the quick-paste window, so the table's order must match these cases.
  switch (row) {
    case 0:
      (void)clipboard::perform_clipboard_sanitize(app);
      break;
    case 1:
      (void)clipboard::perform_clipboard_rehydrate(app);
      break;
    default:
      toggle_quick_paste_hud(app);
      break;
  }
}

}  // namespace

void setup_global_shortcuts(const AppHandle& app) {
  std::vector<std::string> warnings;
  const WeakAppHandle weak(app);
  for (std::size_t row = 0; row < kGlobalShortcuts.size(); ++row) {
    const GlobalShortcutRow& shortcut = kGlobalShortcuts[row];
    auto registered = app.shell().register_shortcut(
        shortcut.accelerator, [weak, row](const shell::ShortcutEvent& event) {
          if (event.state != shell::ShortcutState::pressed) return;
          if (const auto live = weak.lock()) run_action(*live, row);
          // The clipboard's text passed through the UI loop's stack.
          support::wipe_stack_below();
        });
    if (!registered) warnings.push_back(std::string(shortcut.warning_prefix) + registered.error());
  }
  if (warnings.empty()) return;
  const auto shared = app.state<state::DesktopState>();
  if (!shared) return;
  // The lock is taken only after every registration, so no shell call runs while the state lock is
  // held.
  const auto guard = lock_state(*shared);
  for (std::string& warning : warnings) guard->shortcut_warnings.push_back(std::move(warning));
}

}  // namespace quivra_desktop_lib::app
