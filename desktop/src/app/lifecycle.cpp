#include "app/lifecycle.hpp"

#include <utility>

#include "app/global_shortcuts.hpp"
#include "app/hud_control.hpp"
#include "app/tray_menu.hpp"
#include "clipboard/mode2_watcher.hpp"
#include "ipc_socket/socket_server.hpp"
#include "platform/clipboard.hpp"
#include "socket_path.hpp"
#include "support/utf8.hpp"

namespace quivra_desktop_lib::app {

namespace {

void start_companion_socket(const AppHandle& app, const std::shared_ptr<state::DesktopState>& state,
                            uid_t euid) {
  const std::filesystem::path path =
      default_socket_path(app.environment(), app.platform().display_texts().os, euid);
  ipc_socket::SocketServerOptions options;
  options.peer_uid = euid;
  auto server = ipc_socket::start_socket_server(path, app, state, options);
  if (!server) {
    const auto guard = lock_state(*state);
    guard->shortcut_warnings.push_back(std::string(kSocketWarningPrefix) + server.error());
    return;
  }
  {
    const auto guard = lock_state(*state);
    guard->socket_path = support::to_valid_utf8(server->path().native());
    if (platform::is_keldar_running(app.platform())) {
      guard->operating_mode = state::OperatingMode::kel_companion;
      guard->last_event_summary = kCompanionSummary;
    }
  }
  const auto socket = app.state<ipc_socket::SocketServerState>();
  if (!socket) return;  // the handle goes here, which stops the server
  auto slot = socket->slot.lock();
  if (slot.poisoned()) return;  // likewise: the new handle is released at once
  *slot = std::move(*server);
}

}  // namespace

std::expected<void, std::string> run_setup(const AppHandle& app,
                                           const std::shared_ptr<state::DesktopState>& state,
                                           const SetupParts& parts) {
  start_companion_socket(app, state, parts.euid);
  if (auto tray = setup_tray(app, parts.tray_icon); !tray) return tray;
  setup_global_shortcuts(app);
  // Without its watcher the default mode would protect nothing while claiming to.
  if (parts.start_watcher) return parts.start_watcher(app);
  return {};
}

void handle_window_event(const AppHandle& app, shell::WindowEvent& event) {
  const bool hud = event.label == "hud";
  switch (event.kind) {
    case shell::WindowEventKind::close_requested:
      event.prevent_close = true;
      if (hud) {
        hide_hud_and_clear_target(app);
      } else {
        app.shell().hide(event.label);
      }
      break;
    case shell::WindowEventKind::focus_lost:
      if (hud) hide_hud_and_clear_target(app);
      break;
    case shell::WindowEventKind::focus_gained:
    case shell::WindowEventKind::destroyed:
      break;
  }
}

void handle_exit(const AppHandle& app) {
  // Nothing may write a new item after the clear below, nor use the display once the process
  // exits: the libraries tear down their own locks then, under a thread still in them.
  clipboard::stop_mode2_watcher(app);
  stop_engines_and_socket(app);
  wipe_clipboard_and_ram(app);
  app.platform().shut_down();
}

}  // namespace quivra_desktop_lib::app
