#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command_bridge.hpp"
#include "shell/global_shortcut.hpp"
#include "shell/run_events.hpp"
#include "shell/tray.hpp"

namespace quivra_desktop_lib::shell {

// Sizes and positions of windows, in logical units (physical pixels divided by the scale factor).
struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

// A monitor: full bounds (not the work area) in physical pixels, and its scale factor.
struct MonitorInfo {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1.0;
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

enum class WindowEventKind { focus_gained, focus_lost, close_requested, destroyed };

// A window event, delivered on the loop thread. A handler of close_requested sets `prevent_close`
// to keep the window (the shell then does nothing further; the window stays as it was).
struct WindowEvent {
  std::string label;
  WindowEventKind kind = WindowEventKind::focus_gained;
  bool prevent_close = false;
};
using WindowEventHandler = std::function<void(WindowEvent&)>;

// The window shell: windows by label, events to the pages, and the UI loop.
//
// Contract for every backend:
// - Every call but `run`, `create_tray` and `register_shortcut` may be made from any thread and
//   returns at once: mutations of windows are posted to the loop and performed there in call
//   order; queries answer from a cache the shell keeps (a window's visibility reflects the last
//   request or user action). No call waits for the loop, so a caller may hold an application lock
//   while the loop waits for that lock.
// - Requests for a label that does not exist are ignored.
// - Window events, tray and shortcut events, second launches and run events reach their handlers
//   on the loop thread, never inside the call that caused them (hiding the focused window reports
//   focus_lost later, from the loop).
// - Handlers are installed before `run`; installing one replaces the earlier one.
// - No call throws.
class WindowShell {
 public:
  virtual ~WindowShell() = default;

  [[nodiscard]] virtual bool window_exists(std::string_view label) = 0;
  // False for a hidden or missing window.
  [[nodiscard]] virtual bool is_visible(std::string_view label) = 0;
  // Shows the window without asking for focus.
  virtual void show(std::string_view label) = 0;
  virtual void hide(std::string_view label) = 0;
  virtual void unminimize(std::string_view label) = 0;
  virtual void set_focus(std::string_view label) = 0;
  // Centres the window on its monitor.
  virtual void center(std::string_view label) = 0;
  virtual void set_size(std::string_view label, LogicalSize size) = 0;
  virtual void set_position(std::string_view label, LogicalPosition position) = 0;
  virtual void set_always_on_top(std::string_view label, bool on) = 0;
  virtual void set_visible_on_all_workspaces(std::string_view label, bool on) = 0;

  // The monitor the window is on; none when the window or the monitor is unknown.
  [[nodiscard]] virtual std::optional<MonitorInfo> current_monitor(std::string_view label) = 0;
  // The primary monitor; none when unknown.
  [[nodiscard]] virtual std::optional<MonitorInfo> primary_monitor() = 0;

  // Sends `event` with `payload` to every page. Strings holding invalid UTF-8 are sent with
  // U+FFFD in their place. Error: the event name is not valid (empty, or a character other than
  // ASCII letters, digits, '-', '/', ':', '_') or the shell refused; nothing was sent.
  [[nodiscard]] virtual std::expected<void, std::string> emit(
      std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // Gives up the X PRIMARY selection (what a middle click pastes) when one of this program's
  // windows holds it, so text selected in a page is no longer served; another program's selection
  // stays. Posted like a window request; once the loop has ended (in the exit handler) it is done
  // at once on the loop thread, before the shell's own clean-up.
  virtual void release_primary_selection() = 0;

  // Runs `task` on the loop thread after the tasks already posted.
  virtual void post(std::function<void()> task) = 0;
  // Runs `task` on the loop thread once `delay` has passed on the application's monotonic clock.
  virtual void post_after(std::chrono::nanoseconds delay, std::function<void()> task) = 0;
  // Whether the caller is on the loop thread.
  [[nodiscard]] virtual bool on_loop_thread() const = 0;

  // Installs the one window-event handler (replacing an earlier one); it runs on the loop thread.
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;

  // Installs the one handler of the pages' command calls (replacing an earlier one). The shell
  // delivers each call on the loop thread and replies kCommandNotFound to calls the handler does
  // not recognise.
  virtual void set_command_handler(CommandHandler handler) = 0;

  // Lifecycle.
  virtual void set_setup_hook(SetupHook hook) = 0;
  virtual void set_run_event_handler(RunEventHandler handler) = 0;
  // The running instance's answer to a second launch of the program.
  virtual void set_second_instance_handler(SecondInstanceHandler handler) = 0;
  // Runs the loop: the set-up hook, then `ready`, then events until `request_exit`, then `exit`
  // and the shell's own clean-up. Returns the requested exit code. Error: the set-up hook's text;
  // `exit` was still delivered (with kSetupFailedExitCode) so clean-up handlers ran, and the caller
  // ends the program with kSetupFailedExitCode. Called once, from the thread the backend names.
  [[nodiscard]] virtual std::expected<int, std::string> run() = 0;
  // Ends the loop with `code` after the task running now; the first request's code wins. Before
  // `run`, the run ends right after set-up.
  virtual void request_exit(int code) = 0;

  // Creates the status item with its menu. On the loop thread only (the set-up hook runs there).
  // Error: a display text (no tray could be created, one exists already, the menu is not valid,
  // the call came from another thread); nothing was created.
  [[nodiscard]] virtual std::expected<void, std::string> create_tray(TraySpec spec) = 0;

  // Changes the tooltip of the status item `tray_id` (where the tray host shows no tooltip, what it
  // shows instead: the indicator's title). Posted like a window request; a tray that does not
  // exist (yet) ignores it.
  virtual void set_tray_tooltip(std::string_view tray_id, std::string_view tooltip) = 0;

  // Registers a global shortcut with the system at once; `handler` receives its presses and
  // releases. On the loop thread only. Error: a display text naming the combination (the
  // accelerator could not be read, it is registered already, the system refused it).
  [[nodiscard]] virtual std::expected<void, std::string> register_shortcut(
      std::string_view accelerator, ShortcutHandler handler) = 0;
};

// Whether `name` may name an event: non-empty, ASCII letters, digits, '-', '/', ':', '_'.
[[nodiscard]] bool is_valid_event_name(std::string_view name);

// `payload` serialised compactly, with invalid UTF-8 replaced by U+FFFD; never throws.
[[nodiscard]] std::string serialize_payload(const nlohmann::ordered_json& payload);

}  // namespace quivra_desktop_lib::shell
