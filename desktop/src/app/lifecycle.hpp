#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "shell/tray.hpp"
#include "shell/window_shell.hpp"
#include "state/desktop_state.hpp"

// The handlers that keep the application alive between start and exit: the set-up step, the
// window events, the exit clean-up.
namespace quivra_desktop_lib::app {

inline constexpr std::string_view kCompanionSummary =
    "Mode 3 Active: KELDAR detected · Local IPC socket armed (zero duplicate polling)";
inline constexpr std::string_view kSocketWarningPrefix = "Companion IPC socket unavailable: ";

using WatcherStarter = std::function<std::expected<void, std::string>(AppHandle)>;

struct SetupParts {
  // The tray's icon; none: the platform's own.
  std::optional<shell::TrayIcon> tray_icon;
  WatcherStarter start_watcher;
  // Whose socket peers are served and whose fallback socket folder is used.
  uid_t euid = 0;
};

// Runs once when the loop is ready, in this order: the companion socket (a refusal becomes a
// warning; a bound socket is recorded and selects the companion mode when the companion runs),
// the tray (an error ends the step), the three shortcuts, the clipboard watcher (an error ends
// the step). The state lock and the socket slot's lock are never held together.
[[nodiscard]] std::expected<void, std::string> run_setup(
    const AppHandle& app, const std::shared_ptr<state::DesktopState>& state,
    const SetupParts& parts);

// Closing a window hides it (the quick-paste window also forgets its target, as when it loses
// focus); nothing else reacts.
void handle_window_event(const AppHandle& app, shell::WindowEvent& event);

// The exit clean-up: the clipboard watcher ended, engines stopped, socket released, our own
// clipboard item cleared if still there, in-memory data shredded, a page's PRIMARY selection given
// up, the platform shut down, in that order. Harmless when repeated.
void handle_exit(const AppHandle& app);

}  // namespace quivra_desktop_lib::app
