#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "environment.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace quivra_desktop_lib::shell::gtk {

// The product's options: the three configured windows, the embedded front end, the web-view
// bridge script, the default icon, the runtime folder of `environment`, page storage under
// "$XDG_DATA_HOME/quivra/web" (else "~/.local/share/quivra/web"; none without a home), developer
// tools only in debug builds.
[[nodiscard]] GtkShellOptions product_shell_options(const Environment& environment);

// What a launch became.
struct GtkStart {
  // The shell of this process, or null when another instance was running and took this launch
  // over (the caller ends with status 0 and opens nothing).
  std::shared_ptr<GtkShell> shell;
  // Set when the single-instance guard could not be used; the shell runs without it.
  std::optional<std::string> guard_warning;
};

// Starts the GTK backend on the calling thread, which becomes the loop thread: hardens the
// process in release builds (not dumpable, no core files); takes the single-instance guard in
// `options.runtime_directory` before GTK starts, or hands `argv` and `cwd` to the running
// instance; opens the X11 display (under Wayland through XWayland) and puts the sent-event
// filter on it (sent_event_filter.hpp); creates the shell; and lets SIGTERM, SIGINT and SIGHUP
// end the run through request_exit(0), so exit handlers still run.
// Error: a display text (no X11 display, for one). Call once per process.
[[nodiscard]] std::expected<GtkStart, std::string> start_gtk_shell(
    GtkShellOptions options, const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace quivra_desktop_lib::shell::gtk
