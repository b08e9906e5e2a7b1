/*
 * Wraps another WindowShell so that a test host can observe what the application emits. Each call
 * goes straight to the shared inner shell, and its answer comes back unchanged. emit, defined in
 * the source file, also publishes to the shared EventHub. Handlers, posted tasks and the run loop
 * all live in the inner shell, so the wrapper adds no thread or state of its own beyond its two
 * pointers.
 */
#pragma once

#include <memory>

#include "shell/window_shell.hpp"
#include "test_host/event_hub.hpp"

namespace quivra_desktop_lib::test_host {

// A window shell that hands every call to `inner` and also sends each accepted emit to the event
// streams, as {"event","payload"} text. Every member of WindowShell is forwarded.
class BroadcastingShell final : public shell::WindowShell {
 public:
  // Takes shared ownership of both, so the inner shell and the hub stay alive as long as this
  // wrapper; the same hub can also be held by the event streams that subscribe to it.
  BroadcastingShell(std::shared_ptr<shell::WindowShell> inner, std::shared_ptr<EventHub> hub)
      : inner_(std::move(inner)), hub_(std::move(hub)) {}

  [[nodiscard]] bool window_exists(std::string_view label) override {
    return inner_->window_exists(label);
  }
  [[nodiscard]] bool is_visible(std::string_view label) override {
    return inner_->is_visible(label);
  }
  void show(std::string_view label) override { inner_->show(label); }
  void hide(std::string_view label) override { inner_->hide(label); }
  void unminimize(std::string_view label) override { inner_->unminimize(label); }
  void set_focus(std::string_view label) override { inner_->set_focus(label); }
  void center(std::string_view label) override { inner_->center(label); }
  void set_size(std::string_view label, shell::LogicalSize size) override {
    inner_->set_size(label, size);
  }
  void set_position(std::string_view label, shell::LogicalPosition position) override {
    inner_->set_position(label, position);
  }
  void set_always_on_top(std::string_view label, bool on) override {
    inner_->set_always_on_top(label, on);
  }
  void set_visible_on_all_workspaces(std::string_view label, bool on) override {
    inner_->set_visible_on_all_workspaces(label, on);
  }
  [[nodiscard]] std::optional<shell::MonitorInfo> current_monitor(std::string_view label) override {
    return inner_->current_monitor(label);
  }
  [[nodiscard]] std::optional<shell::MonitorInfo> primary_monitor() override {
    return inner_->primary_monitor();
  }
  // The only override whose body lies outside this class.
  [[nodiscard]] std::expected<void, std::string> emit(
      std::string_view event, const nlohmann::ordered_json& payload) override;
  void release_primary_selection() override { inner_->release_primary_selection(); }
  // Tasks run on the inner shell's loop, and on_loop_thread below reports on that same loop, so
  // code that posts work and then checks its thread behaves as it would with the inner shell
  // alone.
  void post(std::function<void()> task) override { inner_->post(std::move(task)); }
  void post_after(std::chrono::nanoseconds delay, std::function<void()> task) override {
    inner_->post_after(delay, std::move(task));
  }
  [[nodiscard]] bool on_loop_thread() const override { return inner_->on_loop_thread(); }
  // The inner shell stores the handlers and calls them itself; this wrapper does not see those
  // calls.
  void set_window_event_handler(shell::WindowEventHandler handler) override {
    inner_->set_window_event_handler(std::move(handler));
  }
  void set_command_handler(shell::CommandHandler handler) override {
    inner_->set_command_handler(std::move(handler));
  }
  void set_setup_hook(shell::SetupHook hook) override { inner_->set_setup_hook(std::move(hook)); }
  void set_run_event_handler(shell::RunEventHandler handler) override {
    inner_->set_run_event_handler(std::move(handler));
  }
  void set_second_instance_handler(shell::SecondInstanceHandler handler) override {
    inner_->set_second_instance_handler(std::move(handler));
  }
  [[nodiscard]] std::expected<int, std::string> run() override { return inner_->run(); }
  void request_exit(int code) override { inner_->request_exit(code); }
  [[nodiscard]] std::expected<void, std::string> create_tray(shell::TraySpec spec) override {
    return inner_->create_tray(std::move(spec));
  }
  void set_tray_tooltip(std::string_view tray_id, std::string_view tooltip) override {
    inner_->set_tray_tooltip(tray_id, tooltip);
  }
  [[nodiscard]] std::expected<void, std::string> register_shortcut(
      std::string_view accelerator, shell::ShortcutHandler handler) override {
    return inner_->register_shortcut(accelerator, std::move(handler));
  }

 private:
  // Every override dereferences this without a check, so the constructor must receive non-null
  // pointers.
  std::shared_ptr<shell::WindowShell> inner_;
  std::shared_ptr<EventHub> hub_;
};

}  // namespace quivra_desktop_lib::test_host
