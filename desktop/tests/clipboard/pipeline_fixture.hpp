#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_handle.hpp"
#include "platform/clipboard.hpp"
#include "platform/forwarding_desktop.hpp"
#include "platform/pasteboard_types.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "quivra_core/engine.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "support/fake_loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "toast/toast_payload.hpp"

namespace quivra_desktop_lib::clipboard::testing {

using platform::RunningApp;

inline const RunningApp kChrome{"com.google.chrome", "Chrome"};
inline const RunningApp kWord{"com.microsoft.word", "Word"};
inline const RunningApp kSlack{"com.tinyspeck.slackmacgap", "Slack"};
// The first application of the built-in fail_closed rule.
inline const RunningApp kStrict{"com.todesktop.230313mzl4w4u92", "Strict Editor"};
inline const RunningApp kPasswordManager{"org.keepassxc.keepassxc", "KeePassXC"};

inline constexpr std::string_view kT2 =
    "Contact anna.keller@example.ch or bruno.meier@example.ch today";
inline constexpr std::string_view kT2Twin = "Contact [EMAIL_1] or [EMAIL_2] today";
inline constexpr std::string_view kAnna = "anna.keller@example.ch";
inline constexpr std::int64_t kStartUnixSec = 1'700'000'000;

// One application on the simulated desktop: a headless shell with a hidden `toast` window on a
// 2880x1800 monitor at scale 2, a simulated clock at kStartUnixSec, a simulated desktop behind a
// fault-injecting wrapper, an empty HOME, the registered state (Tier 2 off) and alert slot.
class PipelineFixture : public ::testing::Test {
 protected:
  PipelineFixture() {
    const shell::MonitorInfo retina{0, 0, 2880, 1800, 2.0};
    shell_->set_monitors(retina, retina);
    app_.manage(state_);
    app_.manage(last_toast_);
    lock_state(*state_)->tiers.tier2_gliner_enabled = false;
  }
  ~PipelineFixture() override { shell_->stop(); }

  static Environment environment(const std::filesystem::path& home) {
    using quivra_test::unused_loopback_port;
    Environment env = Environment::with({{"HOME", home.string()}});
    // Nothing of ours listens there, so no test reaches a model server a developer runs.
    env.loopback_ports = LoopbackPorts{unused_loopback_port(), unused_loopback_port(),
                                       unused_loopback_port(), unused_loopback_port()};
    return env;
  }

  // Runs `f` on the state under its lock and returns what it returns.
  template <typename F>
  auto with_state(F f) {
    auto guard = lock_state(*state_);
    return f(*guard);
  }

  // Puts Anna's address in the vault as [EMAIL_1].
  void vault_holds_anna() {
    with_state([](state::InnerState& s) {
      const auto outcome =
          quivra_core::sanitize(kAnna, quivra_core::EngineConfig::defaults(), s.vault);
      ASSERT_EQ(outcome.sanitized_text, "[EMAIL_1]");
    });
  }

  // The clipboard's plain text; none when the clipboard holds none.
  std::optional<std::string> clipboard() const {
    return desktop_->value_of(platform::kPlainTextType);
  }
  // The clipboard's types other than the plain text, in order.
  std::vector<std::string> markers() const {
    std::vector<std::string> types = desktop_->item_types().value();
    std::erase(types, std::string(platform::kPlainTextType));
    return types;
  }
  std::string summary() {
    return with_state([](state::InnerState& s) { return s.last_event_summary; });
  }
  std::optional<state::OwnedClipboard> owned() {
    return with_state([](state::InnerState& s) { return s.owned_clipboard; });
  }
  state::ExposureCounters counters() {
    return with_state([](state::InnerState& s) { return s.counters; });
  }
  std::vector<std::string> history_ids() {
    return with_state([](state::InnerState& s) {
      std::vector<std::string> ids;
      for (const auto& entry : s.history) ids.push_back(entry.id);
      return ids;
    });
  }

  // Events emitted since the logs were last cleared, as "name payload" after the loop ran.
  std::vector<std::string> events() {
    shell_->drain();
    std::vector<std::string> lines;
    for (const auto& event : shell_->events()) lines.push_back(event.name + " " + event.payload);
    return lines;
  }
  // The payloads of one event, parsed.
  std::vector<nlohmann::json> payloads(std::string_view name) {
    shell_->drain();
    std::vector<nlohmann::json> parsed;
    for (const auto& event : shell_->events()) {
      if (event.name == name) parsed.push_back(nlohmann::json::parse(event.payload));
    }
    return parsed;
  }
  std::vector<nlohmann::json> toasts() { return payloads(toast::kToastShowEvent); }
  void clear_events() {
    shell_->drain();
    shell_->clear_logs();
  }

  std::shared_ptr<quivra_core::SimulatedClock> clock_ =
      std::make_shared<quivra_core::SimulatedClock>(
          std::chrono::system_clock::time_point(std::chrono::seconds(kStartUnixSec)));
  std::shared_ptr<shell::headless::HeadlessShell> shell_ =
      std::make_shared<shell::headless::HeadlessShell>(clock_);
  std::shared_ptr<platform::simulated::SimulatedDesktop> desktop_ =
      std::make_shared<platform::simulated::SimulatedDesktop>();
  // Tests inject another application's moves through its hooks.
  std::shared_ptr<platform::testing::ForwardingDesktop> platform_ =
      std::make_shared<platform::testing::ForwardingDesktop>(*desktop_);
  quivra_desktop_lib::testing::TempDir home_;
  AppHandle app_{shell_, platform_, clock_, environment(home_.path())};
  std::shared_ptr<state::DesktopState> state_ =
      std::make_shared<state::DesktopState>(clock_, app_.environment());
  std::shared_ptr<toast::LastToastState> last_toast_ = std::make_shared<toast::LastToastState>();
};

}  // namespace quivra_desktop_lib::clipboard::testing
