#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app_handle.hpp"
#include "shell/window_shell.hpp"

namespace quivra_test {

// A window shell without windows that records every emitted event and lets a test wait for them
// with a bound. Window calls do nothing; `post` runs the task at once on the caller's thread.
class RecordingShell final : public quivra_desktop_lib::shell::WindowShell {
 public:
  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
  };
  using EmitHook = std::function<void(std::string_view, const nlohmann::ordered_json&)>;

  // Runs `hook` inside each emit, before recording it (as a page reacting at once would).
  void set_emit_hook(EmitHook hook);
  [[nodiscard]] std::vector<Event> events() const;
  [[nodiscard]] std::vector<nlohmann::ordered_json> payloads(std::string_view name) const;
  // Waits up to `timeout` until `count` events named `name` have been emitted.
  bool wait_for_count(std::string_view name, std::size_t count,
                      std::chrono::milliseconds timeout) const;
  // Waits up to `timeout` until an event named `name` satisfies `match`.
  bool wait_for(std::string_view name,
                const std::function<bool(const nlohmann::ordered_json&)>& match,
                std::chrono::milliseconds timeout) const;
  void clear();

  [[nodiscard]] bool window_exists(std::string_view) override { return false; }
  [[nodiscard]] bool is_visible(std::string_view) override { return false; }
  void show(std::string_view) override {}
  void hide(std::string_view) override {}
  void unminimize(std::string_view) override {}
  void set_focus(std::string_view) override {}
  void center(std::string_view) override {}
  void set_size(std::string_view, quivra_desktop_lib::shell::LogicalSize) override {}
  void set_position(std::string_view, quivra_desktop_lib::shell::LogicalPosition) override {}
  void set_always_on_top(std::string_view, bool) override {}
  void set_visible_on_all_workspaces(std::string_view, bool) override {}
  [[nodiscard]] std::optional<quivra_desktop_lib::shell::MonitorInfo> current_monitor(
      std::string_view) override {
    return std::nullopt;
  }
  [[nodiscard]] std::optional<quivra_desktop_lib::shell::MonitorInfo> primary_monitor() override {
    return std::nullopt;
  }
  [[nodiscard]] std::expected<void, std::string> emit(
      std::string_view event, const nlohmann::ordered_json& payload) override;
  void release_primary_selection() override {}
  void post(std::function<void()> task) override { task(); }
  void post_after(std::chrono::nanoseconds, std::function<void()> task) override { task(); }
  [[nodiscard]] bool on_loop_thread() const override { return false; }
  void set_window_event_handler(quivra_desktop_lib::shell::WindowEventHandler) override {}
  void set_command_handler(quivra_desktop_lib::shell::CommandHandler) override {}
  void set_setup_hook(quivra_desktop_lib::shell::SetupHook) override {}
  void set_run_event_handler(quivra_desktop_lib::shell::RunEventHandler) override {}
  void set_second_instance_handler(quivra_desktop_lib::shell::SecondInstanceHandler) override {}
  [[nodiscard]] std::expected<int, std::string> run() override {
    return std::unexpected("The recording shell has no loop.");
  }
  void request_exit(int) override {}
  [[nodiscard]] std::expected<void, std::string> create_tray(
      quivra_desktop_lib::shell::TraySpec) override {
    return std::unexpected("The recording shell has no tray.");
  }
  void set_tray_tooltip(std::string_view, std::string_view) override {}
  [[nodiscard]] std::expected<void, std::string> register_shortcut(
      std::string_view, quivra_desktop_lib::shell::ShortcutHandler) override {
    return std::unexpected("The recording shell has no shortcuts.");
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
  std::shared_ptr<EmitHook> hook_;
};

// An application handle around `shell` with a simulated desktop, the system clock and
// `environment`.
[[nodiscard]] quivra_desktop_lib::AppHandle make_app_handle(
    std::shared_ptr<RecordingShell> shell,
    quivra_desktop_lib::Environment environment = quivra_desktop_lib::Environment{});

}  // namespace quivra_test
