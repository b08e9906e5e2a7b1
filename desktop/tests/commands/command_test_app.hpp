#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app_handle.hpp"
#include "commands/async_runtime.hpp"
#include "commands/command_bodies.hpp"
#include "commands/dispatcher.hpp"
#include "commands/text_commands.hpp"
#include "platform/forwarding_desktop.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "support/fake_loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace quivra_desktop_lib::commands::command_testing {

// An IBAN the engine always finds, alone and in a sentence.
inline constexpr std::string_view kIban = "CH93 0076 2011 6238 5295 7";
inline constexpr std::string_view kIbanText = "Bitte auf CH93 0076 2011 6238 5295 7 überweisen.";

// The text commands alone.
inline void install_text(CommandBodies& bodies) {
  install_text_bodies(bodies);
}

// Local engine ports on which nothing listens, so a scan or probe reaches no real server.
inline LoopbackPorts unused_ports() {
  return LoopbackPorts{quivra_test::unused_loopback_port(), quivra_test::unused_loopback_port(),
                       quivra_test::unused_loopback_port(), quivra_test::unused_loopback_port()};
}

// The application as a page reaches it: the command dispatcher over the bodies `install` fills,
// on a headless shell, a simulated desktop behind a fault-injecting wrapper, and the shared state
// registered. HOME is a temporary directory (the alert settings file lives there) and every local
// engine port is one nothing listens on, the Tier 2 port of the state included.
class CommandTestApp {
 public:
  explicit CommandTestApp(const std::function<void(CommandBodies&)>& install) {
    Environment env = Environment::with({{"HOME", home_.path().string()}});
    env.loopback_ports = unused_ports();
    app_ = std::make_unique<AppHandle>(shell_, desktop_, clock_, env);
    state_ = std::make_shared<state::DesktopState>(clock_, env);
    lock_state(*state_)->tiers.tier2_port = quivra_test::unused_loopback_port();
    app_->manage(state_);
    CommandBodies bodies;
    install(bodies);
    shell_->set_command_handler(make_command_handler(
        WeakAppHandle(*app_), std::make_shared<const CommandBodies>(std::move(bodies)), runtime_));
  }
  ~CommandTestApp() { shell_->stop(); }
  CommandTestApp(const CommandTestApp&) = delete;
  CommandTestApp& operator=(const CommandTestApp&) = delete;

  // A page calls `name`; the reply.
  shell::CommandOutcome invoke(std::string_view name, std::string_view args = "{}") {
    auto future = invoke_later(name, args);
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << name << " did not reply";
      return {};
    }
    return future.get();
  }
  // The same without waiting for the reply.
  std::future<shell::CommandOutcome> invoke_later(std::string_view name,
                                                  std::string_view args = "{}") {
    return shell_->invoke("main", name, args);
  }

  [[nodiscard]] state::DesktopState::Guard lock() { return lock_state(*state_); }

  // Payloads of the events emitted so far under `name`, in order.
  std::vector<nlohmann::json> events(std::string_view name) const {
    std::vector<nlohmann::json> payloads;
    for (const auto& event : shell_->events()) {
      if (event.name == name) payloads.push_back(nlohmann::json::parse(event.payload));
    }
    return payloads;
  }

  const std::filesystem::path& home() const { return home_.path(); }
  const AppHandle& app() const { return *app_; }
  quivra_core::SimulatedClock& clock() { return *clock_; }
  platform::simulated::SimulatedDesktop& desktop() { return *simulated_; }
  // Fault injection in front of the simulated desktop.
  platform::testing::ForwardingDesktop& faults() { return *desktop_; }
  shell::headless::HeadlessShell& shell() { return *shell_; }

 private:
  quivra_desktop_lib::testing::TempDir home_;
  std::shared_ptr<quivra_core::SimulatedClock> clock_ =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<shell::headless::HeadlessShell> shell_ =
      std::make_shared<shell::headless::HeadlessShell>(clock_);
  std::shared_ptr<platform::simulated::SimulatedDesktop> simulated_ =
      std::make_shared<platform::simulated::SimulatedDesktop>();
  std::shared_ptr<platform::testing::ForwardingDesktop> desktop_ =
      std::make_shared<platform::testing::ForwardingDesktop>(*simulated_);
  std::unique_ptr<AppHandle> app_;
  std::shared_ptr<state::DesktopState> state_;
  AsyncRuntime runtime_{2, 4};
};

// The reply value of a successful call (a failed one fails the test and gives null).
inline nlohmann::json reply_value(const shell::CommandOutcome& outcome) {
  EXPECT_TRUE(outcome.ok) << outcome.json;
  if (!outcome.ok) return nullptr;
  return nlohmann::json::parse(outcome.json);
}

// The text of a failed call ("" when it succeeded, failing the test).
inline std::string reply_error(const shell::CommandOutcome& outcome) {
  EXPECT_FALSE(outcome.ok) << outcome.json;
  if (outcome.ok) return "";
  return nlohmann::json::parse(outcome.json).get<std::string>();
}

// A JSON object text with one string member, for large or awkward texts.
inline std::string args_with(std::string_view key, std::string_view text) {
  nlohmann::ordered_json args = nlohmann::ordered_json::object();
  args[std::string(key)] = text;
  return args.dump();
}

}  // namespace quivra_desktop_lib::commands::command_testing
