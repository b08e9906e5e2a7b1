/*
 * Assembles the application in a fixed order and runs its loop. The context is built on its own
 * thread, then the shell, then the desktop platform; each failure prints one line to standard
 * error and returns its own exit code. The shared objects are registered on one AppHandle. Every
 * handler the shell stores holds only a WeakAppHandle, so a handler that fires once the
 * application is gone does nothing. The loop's outcome becomes the exit code.
 */
#include <cstdio>
#include <memory>
#include <utility>

#include "app/context_thread.hpp"
#include "app/focus_main.hpp"
#include "app/hud_bodies.hpp"
#include "app/run.hpp"
#include "commands/dispatcher.hpp"
#include "commands/history_vault_rule_alert_bodies.hpp"
#include "engines/local_engine_manager.hpp"
#include "ipc_socket/socket_server.hpp"
#include "state/desktop_state.hpp"
#include "toast/toast_payload.hpp"

namespace quivra_desktop_lib::app {

namespace {

// Passes the size with %.*s because a string_view need not end in a null character.
void print_line(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace

void install_all_bodies(commands::CommandBodies& bodies, TierStatusProbe probe) {
  commands::install_history_vault_rule_alert_bodies(bodies, std::move(probe));
  install_hud_bodies(bodies);
}

int run_with(Backends backends, const ContextBuilder& build_context) {
  auto context = build_context_on_own_thread(build_context);
  if (!context) {
    print_line(context.error());
    return kStartupPanicExitCode;
  }
  auto shell = backends.make_shell(*context);
  if (!shell) {
    print_line(std::string(kBuildFailedMessage) + ": " + shell.error());
    return kStartupPanicExitCode;
  }
  // Built only after the shell, so the GUI toolkit is already initialised when the desktop backend
  // starts.
  auto platform = backends.make_platform(backends.environment);
  if (!platform) {
    print_line(platform.error());
    return 1;
  }

  const auto state = std::make_shared<state::DesktopState>(backends.clock, backends.environment);
  const AppHandle app(*shell, *platform, backends.clock, backends.environment);
  const WeakAppHandle weak(app);
  shell::WindowShell& windows = app.shell();

  // A second launch only brings the workbench forward; both handler arguments are ignored.
  windows.set_second_instance_handler([weak](const auto&, const auto&) {
    if (const auto live = weak.lock()) focus_main_window(*live);
  });
  app.manage(state);
  app.manage(std::make_shared<engines::LocalEngineManager>(std::move(backends.engines)));
  app.manage(std::make_shared<ipc_socket::SocketServerState>());
  app.manage(std::make_shared<toast::LastToastState>());

  windows.set_window_event_handler([weak](shell::WindowEvent& event) {
    if (const auto live = weak.lock()) handle_window_event(*live, event);
  });
  SetupParts parts{.tray_icon = std::move(context->default_icon),
                   .start_watcher = std::move(backends.start_watcher),
                   .euid = backends.euid};
  // The set-up step keeps its own handle on the state.
  windows.set_setup_hook(
      [weak, state, parts = std::move(parts)]() -> std::expected<void, std::string> {
        // If the application is already gone when the loop runs set-up, the step reports success
        // and does nothing.
        const auto live = weak.lock();
        if (!live) return {};
        return run_setup(*live, state, parts);
      });
  commands::CommandBodies bodies;
  install_all_bodies(bodies, std::move(backends.probe));
  // A runtime given in backends is used, and it must outlive the run; otherwise the shared one is
  // used.
  commands::AsyncRuntime& runtime =
      backends.runtime != nullptr ? *backends.runtime : commands::AsyncRuntime::shared();
  windows.set_command_handler(commands::make_command_handler(
      weak, std::make_shared<const commands::CommandBodies>(std::move(bodies)), runtime));
  windows.set_run_event_handler([weak](const shell::RunEvent& event) {
    if (event.kind != shell::RunEvent::Kind::exit) return;
    if (const auto live = weak.lock()) handle_exit(*live);
  });

  if (backends.before_run) backends.before_run(app);
  const auto outcome = windows.run();
  // A loop that fails to start, set-up included, maps to kSetupFailedExitCode; otherwise the
  // loop's own exit code is returned.
  if (!outcome) {
    print_line("Quivra could not start: " + outcome.error());
    return shell::kSetupFailedExitCode;
  }
  return *outcome;
}

}  // namespace quivra_desktop_lib::app
