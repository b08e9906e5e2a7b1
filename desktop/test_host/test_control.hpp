#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/simulated/simulated_desktop.hpp"
#include "shell/headless/headless_shell.hpp"

namespace quivra_desktop_lib::test_host {

// Presses a global shortcut as the user would; an error names why it could not.
using ShortcutPresser = std::function<std::expected<void, std::string>(std::string_view)>;

// What browser tests may drive besides the page: the simulated desktop, the headless windows and
// the shell the application emits through.
struct ControlTargets {
  std::shared_ptr<platform::simulated::SimulatedDesktop> desktop;
  std::shared_ptr<shell::headless::HeadlessShell> windows;
  std::shared_ptr<shell::WindowShell> shell;
  // Empty while the host has no shortcuts.
  ShortcutPresser press_shortcut;
};

// Runs one control request and returns the reply in the bridge's reply format. Requests:
//   {"action":"set_clipboard_text","text":T}        another application copies T; value: count
//   {"action":"set_frontmost_app","app":{"bundleId":B,"name":N} or null}
//   {"action":"emit","event":E,"payload":P}          as the application would emit it
//   {"action":"press_shortcut","accelerator":A}      e.g. "CmdOrCtrl+Shift+H"
//   {"action":"window_log","clear":bool}             value: the window operations so far, e.g.
//                                                    "hud show"; "clear" empties the log after
[[nodiscard]] std::string handle_control(const ControlTargets& targets, std::string_view body);

}  // namespace quivra_desktop_lib::test_host
