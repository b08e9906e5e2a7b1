#pragma once

#include <unistd.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app/application_context.hpp"
#include "app/lifecycle.hpp"
#include "commands/async_runtime.hpp"
#include "commands/command_bodies.hpp"
#include "engines/engine_environment.hpp"
#include "environment.hpp"
#include "platform/desktop_platform.hpp"
#include "quivra_core/clock.hpp"
#include "shell/window_shell.hpp"
#include "state/status_builder.hpp"

namespace quivra_desktop_lib::app {

inline constexpr int kStartupPanicExitCode = 101;
inline constexpr std::string_view kBuildFailedMessage =
    "error while building Quivra Desktop application";

// Builds the window shell with the context's windows; the GUI toolkit is ready afterwards.
using ShellFactory = std::function<std::expected<std::shared_ptr<shell::WindowShell>, std::string>(
    const ApplicationContext&)>;
// Builds the desktop backend; called after the shell.
using PlatformFactory =
    std::function<std::expected<std::shared_ptr<platform::DesktopPlatform>, std::string>(
        const Environment&)>;

// Everything `run_with` reaches the outside world through.
struct Backends {
  std::shared_ptr<const quivra_core::Clock> clock;
  Environment environment;
  ShellFactory make_shell;
  PlatformFactory make_platform;
  engines::EngineEnvironment engines;
  WatcherStarter start_watcher;
  // Asks the local engines for the status replies.
  TierStatusProbe probe;
  // Runs the asynchronous commands; must outlive the run.
  commands::AsyncRuntime* runtime = nullptr;
  uid_t euid = ::geteuid();
  // Sees the assembled application before the loop starts (tests seed state through it).
  std::function<void(const AppHandle&)> before_run;
};

// Every command body this build has.
void install_all_bodies(commands::CommandBodies& bodies, TierStatusProbe probe);

// Assembles and runs the application: the context on its own thread, the shell and the desktop
// backend, the shared objects (state, engine manager, socket slot, alert slot), the handlers
// (second launch, windows, set-up, commands, exit), then the loop. Returns the exit code: the one
// requested, kSetupFailedExitCode after a failed set-up, kStartupPanicExitCode when the context or
// the shell could not be built, 1 when the desktop backend is unusable. Messages go to standard
// error, one line each.
[[nodiscard]] int run_with(Backends backends, const ContextBuilder& build_context);

// `run_with` over the product's backends (the GTK shell, the X11 desktop, the process environment
// and clocks) and the product's context.
[[nodiscard]] int run();

}  // namespace quivra_desktop_lib::app
