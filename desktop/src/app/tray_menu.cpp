/*
 * Builds the status item's menu and dispatches its clicks. handle_tray_menu maps menu ids to
 * actions: the workbench, the quick-paste HUD, Mode 1 sanitize and rehydrate, the operating modes,
 * arming, shredding and quitting. State changes go through change_with_summary, which records and
 * emits a status sentence under the same state lock. The tray's handlers hold a WeakAppHandle and
 * wipe the stack after each menu click.
 */
#include "app/tray_menu.hpp"

#include <utility>

#include "app/focus_main.hpp"
#include "app/hud_control.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/mode1_clipboard.hpp"
#include "engines/local_engine_manager.hpp"
#include "ipc_socket/socket_server.hpp"
#include "state/desktop_state.hpp"
#include "state/owned_clipboard_release.hpp"
#include "support/stack_wipe.hpp"

namespace quivra_desktop_lib::app {

namespace {

using Entry = shell::TrayMenuEntry;

Entry item(std::string_view id, std::string label) {
  return Entry{.kind = Entry::Kind::item, .id = std::string(id), .label = std::move(label)};
}
Entry separator(std::string_view id) {
  return Entry{.kind = Entry::Kind::separator, .id = std::string(id), .label = {}};
}

// Changes the state, sets the status sentence and emits it, all under one hold of the lock.
template <typename Change>
void change_with_summary(const AppHandle& app, Change&& change) {
  // With no DesktopState registered, nothing changes and nothing is emitted. The view returned by
  // change is copied into last_event_summary, and that stored string is emitted while the lock is
  // still held.
  const auto shared = app.state<state::DesktopState>();
  if (!shared) return;
  const auto guard = lock_state(*shared);
  guard->last_event_summary = std::string(change(*guard));
  (void)app.shell().emit(clipboard::kHistoryUpdatedEvent, guard->last_event_summary);
}

// The summary view must stay valid until change_with_summary copies it; every caller here passes a
// literal.
void set_mode(const AppHandle& app, state::OperatingMode mode, std::string_view summary) {
  change_with_summary(app, [&](state::InnerState& inner) {
    inner.operating_mode = mode;
    return summary;
  });
}

}  // namespace

// Each of the three shortcut labels ends with the platform's display text in brackets, such as
// "Quick-Paste HUD (" + history_shortcut + ")". The ids are what handle_tray_menu matches on.
std::vector<shell::TrayMenuEntry> tray_menu_entries(const AppHandle& app) {
  const platform::DisplayTexts& texts = app.platform().display_texts();
  return {
      item("open", "Open Quivra Workbench"),
      item("history", "Quick-Paste HUD (" + texts.history_shortcut + ")"),
      item("scrub", "Safe Paste Clipboard Now (" + texts.scrub_shortcut + ")"),
      item("rehydrate", "Rehydrate Clipboard (" + texts.rehydrate_shortcut + ")"),
      separator("separator-actions"),
      item("mode_shortcut", "Mode 1: Shortcut Shield (On-Demand)"),
      item("mode_manager", "Mode 2: Auto-Shield Clipboard Manager"),
      item("mode_kel", "Mode 3: KELDAR Companion Engine"),
      separator("separator-modes"),
      item("toggle", "Toggle Shield Armed"),
      item("shred", "Crypto-Shred RAM Vault & History"),
      separator("separator-quit"),
      item("quit", "Quit Quivra (Zeroize RAM)"),
  };
}

// Releasing our clipboard item and shredding happen under one hold of the lock; the primary
// selection is given up after the guard's scope ends.
void wipe_clipboard_and_ram(const AppHandle& app) {
  if (const auto shared = app.state<state::DesktopState>()) {
    const auto guard = lock_state(*shared);
    state::release_owned_clipboard(*guard, app.platform());
    guard->shred_all_ram();
  }
  // Text the user selected in the workbench would still paste with a middle click.
  app.shell().release_primary_selection();
}

// Each part is skipped when its object is not registered.
void stop_engines_and_socket(const AppHandle& app) {
  if (const auto engines = app.state<engines::LocalEngineManager>()) engines->stop_all();
  if (const auto socket = app.state<ipc_socket::SocketServerState>()) {
    auto slot = socket->slot.lock();
    // A poisoned slot is left as it is: its handle may be half-moved.
    if (!slot.poisoned()) slot->reset();
  }
}

// Ids are compared as plain strings; an id that matches no branch falls through and does nothing.
// The results of sanitize and rehydrate are discarded.
void handle_tray_menu(const AppHandle& app, std::string_view item_id) {
  using state::OperatingMode;
  if (item_id == "open") {
    focus_main_window(app);
  } else if (item_id == "history") {
    toggle_quick_paste_hud(app);
  } else if (item_id == "scrub") {
    (void)clipboard::perform_clipboard_sanitize(app);
  } else if (item_id == "rehydrate") {
    (void)clipboard::perform_clipboard_rehydrate(app);
  } else if (item_id == "mode_shortcut") {
    set_mode(app, OperatingMode::shortcut, "Switched to Mode 1: Shortcut Shield");
  } else if (item_id == "mode_manager") {
    set_mode(app, OperatingMode::clipboard_manager,
             "Switched to Mode 2: Auto-Shield Clipboard Manager");
  } else if (item_id == "mode_kel") {
    set_mode(app, OperatingMode::kel_companion,
             "Switched to Mode 3: KELDAR Companion Engine (Local IPC socket)");
  } else if (item_id == "toggle") {
    // Flips the flag and picks the sentence from the new value: if the shield was paused, it is
    // now armed and reports "Shield armed via tray".
    change_with_summary(app, [](state::InnerState& inner) -> std::string_view {
      inner.shield_armed = !inner.shield_armed;
      return inner.shield_armed ? "Shield armed via tray" : "Shield paused via tray";
    });
  } else if (item_id == "shred") {
    // Unlike wipe_clipboard_and_ram, this also sets and emits a summary; the primary selection is
    // released after the lock hold ends.
    change_with_summary(app, [&](state::InnerState& inner) -> std::string_view {
      state::release_owned_clipboard(inner, app.platform());
      inner.shred_all_ram();
      return "RAM Vault & History zeroized via tray";
    });
    app.shell().release_primary_selection();
  } else if (item_id == "quit") {
    // Order: wipe the data, stop the engines and the socket, then ask the loop to exit with code
    // 0.
    wipe_clipboard_and_ram(app);
    stop_engines_and_socket(app);
    app.shell().request_exit(0);
  }
}

// Only a left-button release focuses the workbench; presses, other buttons and non-click events
// are ignored.
void handle_tray_icon(const AppHandle& app, const shell::TrayIconEvent& event) {
  if (event.kind == shell::TrayIconEvent::Kind::click && event.button == shell::MouseButton::left &&
      event.button_state == shell::MouseButtonState::up) {
    focus_main_window(app);
  }
}

std::expected<void, std::string> setup_tray(const AppHandle& app,
                                            std::optional<shell::TrayIcon> icon) {
  const WeakAppHandle weak(app);
  shell::TraySpec spec{
      .id = std::string(kTrayId),
      .tooltip = std::string(kTrayTooltip),
      .icon = std::move(icon),
      .menu = tray_menu_entries(app),
      .menu_on_left_click = false,
      .on_menu =
          [weak](const std::string& item_id) {
            // The stack is wiped after the action returns, and also when the application is
            // already gone.
            if (const auto live = weak.lock()) handle_tray_menu(*live, item_id);
            // The scrub and rehydrate items pass the clipboard's text through this stack.
            support::wipe_stack_below();
          },
      .on_icon =
          [weak](const std::string&, const shell::TrayIconEvent& event) {
            if (const auto live = weak.lock()) handle_tray_icon(*live, event);
          },
  };
  // When the tray cannot be created, the shell's error is passed back unchanged.
  return app.shell().create_tray(std::move(spec));
}

}  // namespace quivra_desktop_lib::app
