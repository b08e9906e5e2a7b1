#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "commands/async_runtime.hpp"
#include "commands/dispatcher.hpp"
#include "commands/history_vault_rule_alert_bodies.hpp"
#include "history/history_entry.hpp"
#include "history/test_support.hpp"
#include "history/wall_clock.hpp"
#include "platform/forwarding_desktop.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "quivra_core/engine.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "toast/toast_payload.hpp"

namespace quivra_desktop_lib::commands::testing {

// A wall time long after 1970, so entries can be older than the age limit.
inline const std::chrono::system_clock::time_point kWallOrigin{std::chrono::seconds(1'750'000'000)};

// What the probe reports when it connects nowhere: every engine offline.
inline tiers::TierRuntimeStatus probe_nothing(const tiers::TierConfig& config,
                                              const tiers::TierEnvironment&) {
  tiers::TierRuntimeStatus status;
  status.tier1_enabled = config.tier1_prime_enabled;
  status.tier3_backend = config.tier3_backend;
  return status;
}

// The application as the commands see it: headless shell and simulated clock, simulated desktop
// behind a wrapper that counts clipboard writes and clears, the shared state and alert slot
// registered, and the dispatcher over the bodies under test.
class CommandHost {
 public:
  explicit CommandHost(
      std::chrono::system_clock::time_point wall = kWallOrigin,
      platform::DisplayTexts texts = platform::simulated::SimulatedDesktop::macos_display_texts())
      : clock(std::make_shared<quivra_core::SimulatedClock>(wall)),
        shell(std::make_shared<shell::headless::HeadlessShell>(clock)),
        desktop(std::make_shared<platform::simulated::SimulatedDesktop>(std::move(texts))),
        platform(std::make_shared<platform::testing::ForwardingDesktop>(*desktop)),
        app(shell, platform, clock, Environment::with({})),
        state(std::make_shared<state::DesktopState>(clock, Environment::with({}))) {
    platform->before_write = [this] { ++clipboard_calls; };
    app.manage(state);
    app.manage(toast);
    CommandBodies bodies;
    install_history_vault_rule_alert_bodies(bodies, &probe_nothing);
    shell->set_command_handler(make_command_handler(
        WeakAppHandle(app), std::make_shared<const CommandBodies>(std::move(bodies)), runtime));
  }
  ~CommandHost() { shell->stop(); }
  CommandHost(const CommandHost&) = delete;
  CommandHost& operator=(const CommandHost&) = delete;

  shell::CommandOutcome invoke(std::string_view name, std::string_view args = "{}") {
    auto future = shell->invoke("main", name, args);
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << name << " did not answer";
      return {};
    }
    return future.get();
  }
  // The reply of a call expected to succeed.
  nlohmann::ordered_json ok(std::string_view name, std::string_view args = "{}") {
    const shell::CommandOutcome outcome = invoke(name, args);
    EXPECT_TRUE(outcome.ok) << name << ": " << outcome.json;
    return nlohmann::ordered_json::parse(outcome.json.empty() ? "null" : outcome.json);
  }
  // The error text of a call expected to fail.
  std::string error(std::string_view name, std::string_view args = "{}") {
    const shell::CommandOutcome outcome = invoke(name, args);
    EXPECT_FALSE(outcome.ok) << name << ": " << outcome.json;
    if (outcome.json.empty()) return {};
    const auto text = nlohmann::ordered_json::parse(outcome.json);
    return text.is_string() ? text.get<std::string>() : outcome.json;
  }

  [[nodiscard]] state::DesktopState::Guard lock() { return lock_state(*state); }
  [[nodiscard]] std::uint64_t now_sec() const { return history::now_unix_sec(*clock); }

  // Adds an entry `age_sec` seconds old (negative: in the future) at the head of the history.
  void add_entry(std::string id, std::string_view safe_twin, std::string_view real_text,
                 history::HistoryKind kind = history::HistoryKind::scrubbed,
                 std::int64_t age_sec = 0) {
    const auto timestamp =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(now_sec()) - age_sec);
    const auto guard = lock();
    guard->history.insert(
        guard->history.begin(),
        history::testing::make_entry(std::move(id), safe_twin, real_text, kind, timestamp));
  }

  // Scrubs `text` with the state's settings and vault, as the scrub commands do.
  quivra_core::SanitizeOutcome scrub(std::string_view text) {
    const auto guard = lock();
    return quivra_core::sanitize(text, guard->engine_config(), guard->vault);
  }

  // The ids of a history or rule list reply.
  static std::vector<std::string> ids(const nlohmann::ordered_json& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item["id"].get<std::string>());
    return out;
  }

  std::shared_ptr<quivra_core::SimulatedClock> clock;
  std::shared_ptr<shell::headless::HeadlessShell> shell;
  std::shared_ptr<platform::simulated::SimulatedDesktop> desktop;
  std::shared_ptr<platform::testing::ForwardingDesktop> platform;
  AppHandle app;
  std::shared_ptr<state::DesktopState> state;
  std::shared_ptr<toast::LastToastState> toast = std::make_shared<toast::LastToastState>();
  std::atomic<int> clipboard_calls{0};
  AsyncRuntime runtime{2, 4};
};

}  // namespace quivra_desktop_lib::commands::testing
