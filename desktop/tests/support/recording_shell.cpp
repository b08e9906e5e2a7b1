/*
 * Records every emitted event under one mutex and wakes waiters through a condition variable after
 * each emit. The hook is stored behind a shared_ptr: emit copies that pointer under the lock and
 * calls the hook with the lock released. The hook can therefore call back into the shell, and a
 * hook replaced in the meantime stays alive until its call ends.
 */
#include "support/recording_shell.hpp"

#include "platform/simulated/simulated_desktop.hpp"
#include "quivra_core/clock.hpp"

namespace quivra_test {

void RecordingShell::set_emit_hook(EmitHook hook) {
  std::lock_guard lock(mutex_);
  hook_ = hook ? std::make_shared<EmitHook>(std::move(hook)) : nullptr;
}

std::expected<void, std::string> RecordingShell::emit(std::string_view event,
                                                      const nlohmann::ordered_json& payload) {
  // An invalid name is rejected before the hook runs, and nothing is recorded for it.
  if (!quivra_desktop_lib::shell::is_valid_event_name(event)) {
    return std::unexpected("invalid event name");
  }
  std::shared_ptr<EmitHook> hook;
  {
    std::lock_guard lock(mutex_);
    hook = hook_;
  }
  // The hook finishes before the event is recorded. A waiter that sees the event therefore knows
  // the hook has returned.
  if (hook) (*hook)(event, payload);
  {
    std::lock_guard lock(mutex_);
    events_.push_back(Event{std::string(event), payload});
  }
  // Every waiter re-checks its own predicate over all recorded events.
  changed_.notify_all();
  return {};
}

std::vector<RecordingShell::Event> RecordingShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<nlohmann::ordered_json> RecordingShell::payloads(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<nlohmann::ordered_json> found;
  for (const auto& event : events_) {
    if (event.name == name) found.push_back(event.payload);
  }
  return found;
}

bool RecordingShell::wait_for_count(std::string_view name, std::size_t count,
                                    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate recounts every event on each wakeup. A count of 0 is met at once, and a timeout
  // before the count is reached returns false.
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const auto& event : events_) seen += event.name == name ? 1 : 0;
    return seen >= count;
  });
}

bool RecordingShell::wait_for(std::string_view name,
                              const std::function<bool(const nlohmann::ordered_json&)>& match,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // `match` runs with the mutex held, so it must not call back into this shell.
  return changed_.wait_for(lock, timeout, [&] {
    for (const auto& event : events_) {
      if (event.name == name && match(event.payload)) return true;
    }
    return false;
  });
}

// Only the events are cleared; the emit hook stays in place.
void RecordingShell::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

quivra_desktop_lib::AppHandle make_app_handle(std::shared_ptr<RecordingShell> shell,
                                              quivra_desktop_lib::Environment environment) {
  // Each call creates its own simulated desktop.
  return quivra_desktop_lib::AppHandle(
      std::move(shell),
      std::make_shared<quivra_desktop_lib::platform::simulated::SimulatedDesktop>(),
      quivra_core::system_clock_source(), std::move(environment));
}

}  // namespace quivra_test
