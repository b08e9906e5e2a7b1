#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quivra_core/clock.hpp"
#include "shell/window_shell.hpp"

namespace quivra_desktop_lib::shell::headless {

// A window as the headless shell creates it.
struct HeadlessWindowSpec {
  std::string label;
  bool visible = false;
  LogicalSize size{800, 600};
};

// A window's state as the loop last left it.
struct HeadlessWindowState {
  std::string label;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool always_on_top = false;
  bool all_workspaces = false;
  LogicalSize size;
  LogicalPosition position;
};

// The status item as the headless shell holds it.
struct HeadlessTray {
  std::string id;
  std::string tooltip;
  std::optional<TrayIcon> icon;
  std::vector<TrayMenuEntry> menu;
  bool menu_on_left_click = true;
};

// One emit, as the pages would receive it (compact JSON).
struct EmittedEvent {
  std::string name;
  std::string payload;
  friend bool operator==(const EmittedEvent&, const EmittedEvent&) = default;
};

// A complete window shell without a display: its own loop thread, a table of windows, timers on
// the application's clock, and drivers for tests (run the loop dry, move simulated time, read the
// operation and event logs, set monitors, act as the user on a window).
//
// Windows start as given; by default only a hidden `toast`. With a SimulatedClock timers fire only
// when `advance` moves it; with any other clock they fire when it reaches their time.
// Call `stop()` (or drop the last reference) to end the loop; pending tasks are dropped unrun.
class HeadlessShell final : public WindowShell {
 public:
  [[nodiscard]] static std::vector<HeadlessWindowSpec> default_windows();

  HeadlessShell(std::shared_ptr<quivra_core::SimulatedClock> clock,
                std::vector<HeadlessWindowSpec> windows = default_windows());
  HeadlessShell(std::shared_ptr<const quivra_core::Clock> clock,
                std::vector<HeadlessWindowSpec> windows = default_windows());
  ~HeadlessShell() override;
  HeadlessShell(const HeadlessShell&) = delete;
  HeadlessShell& operator=(const HeadlessShell&) = delete;

  // WindowShell.
  [[nodiscard]] bool window_exists(std::string_view label) override;
  [[nodiscard]] bool is_visible(std::string_view label) override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void unminimize(std::string_view label) override;
  void set_focus(std::string_view label) override;
  void center(std::string_view label) override;
  void set_size(std::string_view label, LogicalSize size) override;
  void set_position(std::string_view label, LogicalPosition position) override;
  void set_always_on_top(std::string_view label, bool on) override;
  void set_visible_on_all_workspaces(std::string_view label, bool on) override;
  [[nodiscard]] std::optional<MonitorInfo> current_monitor(std::string_view label) override;
  [[nodiscard]] std::optional<MonitorInfo> primary_monitor() override;
  [[nodiscard]] std::expected<void, std::string> emit(
      std::string_view event, const nlohmann::ordered_json& payload) override;
  // Holds no selection: only counts the request and runs the release probe.
  void release_primary_selection() override;
  void post(std::function<void()> task) override;
  void post_after(std::chrono::nanoseconds delay, std::function<void()> task) override;
  [[nodiscard]] bool on_loop_thread() const override;
  void set_window_event_handler(WindowEventHandler handler) override;
  void set_command_handler(CommandHandler handler) override;
  void set_setup_hook(SetupHook hook) override;
  void set_run_event_handler(RunEventHandler handler) override;
  void set_second_instance_handler(SecondInstanceHandler handler) override;
  // From any thread but the loop's; blocks until the exit. The shell's clean-up stops the loop,
  // so nothing posted afterwards runs; the logs and the window table stay readable.
  [[nodiscard]] std::expected<int, std::string> run() override;
  // Tasks still queued when the exit is handled are dropped.
  void request_exit(int code) override;
  [[nodiscard]] std::expected<void, std::string> create_tray(TraySpec spec) override;
  // Logged as "`tray_id` set_tray_tooltip `tooltip`" when the tray is there.
  void set_tray_tooltip(std::string_view tray_id, std::string_view tooltip) override;
  [[nodiscard]] std::expected<void, std::string> register_shortcut(
      std::string_view accelerator, ShortcutHandler handler) override;

  // Drivers (any thread but the loop's).
  // Waits until every task posted so far, every task those post, and every timer due now has run.
  void drain();
  // Moves the simulated clock forward by `step`, stopping at each timer's time to run it (and what
  // it posts) in order. Requires the SimulatedClock constructor.
  void advance(std::chrono::nanoseconds step);
  // A page in `window` calls `command` with `args_json` (an object, or null for none), as the
  // command bridge delivers it: on the loop thread. The future holds the reply; arguments that
  // are not JSON are refused without reaching the handler.
  [[nodiscard]] std::future<CommandOutcome> invoke(std::string_view window,
                                                   std::string_view command,
                                                   std::string_view args_json = "{}");
  // Stops the loop and drops pending tasks and timers. Idempotent.
  void stop();

  [[nodiscard]] std::optional<HeadlessWindowState> window(std::string_view label) const;
  // Window and tray operations the loop performed, in order, as "label op [argument]", e.g.
  // "toast set_size 456x184", "toast show".
  [[nodiscard]] std::vector<std::string> operations() const;
  [[nodiscard]] std::vector<EmittedEvent> events() const;
  // Calls of `release_primary_selection` so far (counted at the call, not on the loop).
  [[nodiscard]] std::size_t primary_release_requests() const;
  // Runs `probe` on the caller's thread inside each `release_primary_selection`, so a test can
  // look at what the caller still holds then (none: stop).
  void set_primary_release_probe(std::function<void()> probe);
  // Empties the operation and event logs and the release count.
  void clear_logs();
  [[nodiscard]] std::size_t pending_timers() const;
  // Sets the monitors the shell reports (either may be absent).
  void set_monitors(std::optional<MonitorInfo> current, std::optional<MonitorInfo> primary);
  // Makes every later emit fail with `reason` (none: accept again).
  void refuse_emits(std::optional<std::string> reason);
  void add_window(HeadlessWindowSpec spec);
  // The window disappears at once (a `destroyed` event follows on the loop).
  void remove_window(std::string_view label);
  // The user acts on a window: focus_gained/focus_lost change focus, close_requested closes it
  // unless the handler prevents it. Delivered on the loop.
  void user_window_event(std::string_view label, WindowEventKind kind);

  // The exit code requested so far, if any.
  [[nodiscard]] std::optional<int> exit_request() const;
  // Makes the next `create_tray` fail with `reason` (none: accept again).
  void refuse_tray(std::optional<std::string> reason);
  [[nodiscard]] std::optional<HeadlessTray> tray() const;
  // The user picks menu item `item_id` (delivered as given, even an id the menu does not hold, so
  // a handler can be tried with one). Ignored without a tray.
  void choose_tray_item(std::string_view item_id);
  // The pointer acts on the tray icon. Ignored without a tray.
  void tray_icon_event(TrayIconEvent event);
  // Registrations of this combination (in any spelling of it) fail with exactly `reason`.
  void refuse_accelerator(std::string_view accelerator, std::string reason);
  // Accelerator texts registered so far, in order.
  [[nodiscard]] std::vector<std::string> registered_shortcuts() const;
  // The combination changes `state`, as the user's keyboard would. False when no registered
  // shortcut has these keys (nothing is delivered).
  bool shortcut_event(std::string_view accelerator, ShortcutState state);
  // A press and its release.
  bool press_shortcut(std::string_view accelerator);
  // A second launch of the program hands over `argv` and `cwd`.
  void second_launch(std::vector<std::string> argv, std::string cwd);

 private:
  struct Loop;

  HeadlessShell(std::shared_ptr<const quivra_core::Clock> clock,
                std::shared_ptr<quivra_core::SimulatedClock> simulated,
                std::vector<HeadlessWindowSpec> windows);

  // Posts a window operation; `apply` runs on the loop with the window table locked and returns
  // the events it causes.
  void post_window_op(std::string_view label, std::string op,
                      std::function<std::vector<WindowEvent>(HeadlessWindowState&)> apply);
  // Runs `task` on the loop and waits for it; false when the loop dropped it (stopped).
  bool run_on_loop_and_wait(std::function<void()> task);
  void deliver_run_event(RunEvent event);
  // From the loop: the loop ends once the running task returns; nothing queued runs.
  void halt_after_this_task();
  void deliver_later(std::vector<WindowEvent> events);
  void deliver(WindowEvent event);
  std::vector<WindowEvent> focus_locked(const std::string& label);

  const std::shared_ptr<const quivra_core::Clock> clock_;
  const std::shared_ptr<quivra_core::SimulatedClock> simulated_;
  // Shared with the loop thread, which may outlive this object by one task when the last
  // reference goes on the loop itself.
  const std::shared_ptr<Loop> loop_;
  std::thread::id loop_id_;

  // Window table, monitors, visibility cache, logs.
  mutable std::mutex state_mutex_;
  std::map<std::string, HeadlessWindowState, std::less<>> windows_;
  std::map<std::string, bool, std::less<>> visible_cache_;
  std::optional<MonitorInfo> current_monitor_;
  std::optional<MonitorInfo> primary_monitor_;
  std::optional<std::string> emit_refusal_;
  std::vector<std::string> operations_;
  std::vector<EmittedEvent> events_;
  std::size_t primary_releases_ = 0;
  std::shared_ptr<std::function<void()>> primary_release_probe_;
  std::shared_ptr<WindowEventHandler> handler_;
  std::shared_ptr<CommandHandler> command_handler_;
  std::shared_ptr<SetupHook> setup_hook_;
  std::shared_ptr<RunEventHandler> run_event_handler_;
  std::shared_ptr<SecondInstanceHandler> second_instance_handler_;
  std::optional<std::string> tray_refusal_;
  std::optional<HeadlessTray> tray_;
  std::shared_ptr<TrayMenuHandler> tray_menu_handler_;
  std::shared_ptr<TrayIconHandler> tray_icon_handler_;
  struct Shortcut {
    std::string text;
    Accelerator keys;
    std::shared_ptr<ShortcutHandler> handler;
  };
  std::vector<Shortcut> shortcuts_;
  std::vector<std::pair<Accelerator, std::string>> refused_accelerators_;

  // The run: whether it started, the requested exit, whether the loop was stopped.
  mutable std::mutex run_mutex_;
  std::condition_variable exit_wake_;
  bool run_started_ = false;
  std::optional<int> exit_request_;
  bool stopped_ = false;
};

}  // namespace quivra_desktop_lib::shell::headless
