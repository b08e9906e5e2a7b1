/*
 * Tests build_status_lock_free, which turns an AppHandle and the desktop state into the status
 * record the shell serialises. A fixture wires a headless shell, a simulated desktop and a
 * simulated clock into an AppHandle, and keeps a separate DesktopState that tests fill under
 * lock_state before they build. The tier probe is passed in as a function, so tests can report no
 * local engines, or watch what the probe receives and check that the lock is free while it runs.
 */
#include "state/status_builder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "history/test_support.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "router/builtin_rules.hpp"
#include "shell/headless/headless_shell.hpp"
#include "shell/window_shell.hpp"
#include "state/hud_context.hpp"
#include "state/sanitize_response.hpp"

namespace quivra_desktop_lib {
namespace {

using platform::simulated::SimulatedDesktop;
using quivra_core::SimulatedClock;

// What the probe reports with no local engine running.
tiers::TierRuntimeStatus nothing_running(const tiers::TierConfig& config,
                                         const tiers::TierEnvironment&) {
  // Copies the config switches into the status and fills fixed labels, leaving liveness flags,
  // model lists and the active model at their defaults, which the full dump below shows as false,
  // empty and null.
  tiers::TierRuntimeStatus status;
  status.tier1_always_on = config.tier1_prime_enabled;
  status.tier1_enabled = config.tier1_prime_enabled;
  status.tier2_enabled = config.tier2_gliner_enabled;
  status.tier2_active_label = "Built-In Multilingual NER (Addresses · Orgs · Names · Dossiers)";
  status.tier3_enabled = config.tier3_llm_enabled;
  status.tier3_backend = config.tier3_backend;
  status.tier3_active_label = "Disabled (opt-in semantic audit)";
  return status;
}

class StatusSnapshot : public ::testing::Test {
 protected:
  // Stops the headless shell after each test, since the fixture created it and the app handle
  // holds it.
  void TearDown() override { shell_->stop(); }

  AppHandle app_on(std::shared_ptr<SimulatedDesktop> desktop,
                   Environment env = Environment::with({})) {
    return AppHandle(shell_, std::move(desktop), clock_, std::move(env));
  }

  // Members initialise in declaration order, so clock_ exists before the shell that takes it, and
  // both desktop_ and shell_ exist before app_ is built from them.
  std::shared_ptr<SimulatedClock> clock_ = std::make_shared<SimulatedClock>();
  std::shared_ptr<shell::headless::HeadlessShell> shell_ =
      std::make_shared<shell::headless::HeadlessShell>(clock_);
  std::shared_ptr<SimulatedDesktop> desktop_ = std::make_shared<SimulatedDesktop>();
  AppHandle app_ = app_on(desktop_);
  // A state of its own, not registered with app_; tests pass it to the builder directly.
  state::DesktopState state_{clock_, Environment::with({})};
};

TEST_F(StatusSnapshot, FreshStatusOnTheSimulatedDesktop) {
  desktop_->set_front_app(platform::RunningApp{"com.apple.textedit", "TextEdit"});
  // The result converts to ordered_json, so the dump below checks key order as well as values.
  const nlohmann::ordered_json written = build_status_lock_free(app_, state_, nothing_running);

  std::vector<std::string> rule_ids;
  for (const auto& rule : written["rules"]) rule_ids.push_back(rule["id"]);
  EXPECT_EQ(rule_ids,
            (std::vector<std::string>{"veska-local", "local-office-ides", "frontier-ai-web",
                                      "chat-mail-ocr", "swiss-strict-bank"}));
  // The rules are dumped from the built-in list so the full comparison need not spell them out;
  // the id check above pins their order.
  const std::string rules = nlohmann::ordered_json(router::default_rules()).dump();
  EXPECT_EQ(
      written.dump(),
      R"({"version":"0.1.6","os":"macos","safePasteShortcut":"⌘⇧V","rehydrateShortcut":"⌘⇧R",)"
      R"("historyShortcut":"⌘⇧H","operatingMode":"clipboard_manager","keldarDetected":false,)"
      R"("socketPath":null,"autoScrubForExternalAi":true,"autoRehydrateOnCopy":true,)"
      R"("shieldArmed":true,"policyMode":"pseudonymise","enableGeneralise":true,)"
      R"("overlayNotifications":{"enabled":true,"durationMs":3000,"position":"center",)"
      R"("style":"lightbox","deliveryMode":"native_always"},)"
      R"("tiers":{"tier1PrimeEnabled":true,"tier2GlinerEnabled":true,"tier3LlmEnabled":false,)"
      R"("tier3Backend":"auto","tier3OllamaModel":null,"tier2Port":8192},)"
      R"("tierStatus":{"tier1AlwaysOn":true,"tier1Enabled":true,"tier2Enabled":true,)"
      R"("tier2GlinerServerLive":false,)"
      R"j("tier2ActiveLabel":"Built-In Multilingual NER (Addresses · Orgs · Names · Dossiers)",)j"
      R"("tier3Enabled":false,"tier3Backend":"auto","tier3Lfm3Live":false,)"
      R"("tier3Gemma4Live":false,"tier3OllamaLive":false,"tier3OllamaModels":[],)"
      R"j("tier3ActiveLabel":"Disabled (opt-in semantic audit)","tier3ActiveModel":null},)j"
      R"("lastTierTrace":null,"gazetteer":["Muster Treuhand AG","Projekt Edelweiss"],)"
      R"("vaultSize":0,"vaultShredded":false,"historyCount":0,"rules":)" +
          rules +
          R"(,"counters":{"clipboardRuns":0,"totalSpansScrubbed":0,"failClosedBlocks":0,)"
          R"("ibanCount":0,"ahvCount":0,"uidCount":0,"secretCount":0,"cardCount":0,)"
          R"("personCount":0,"statutesPreserved":0,"linkctxWithheld":0,)"
          R"("autoRehydratedCount":0},"frontmost":{"identifier":"com.apple.textedit",)"
          R"("name":"TextEdit","os":"macos","windowTitle":null},)"
          R"("lastEventSummary":"Mode 2 Active: Auto-Shield Clipboard Manager · Auto-Rehydrate )"
          R"(ready","shortcutWarnings":[]})");
  // Twenty-six top-level keys, so an added field cannot pass unnoticed.
  EXPECT_EQ(written.size(), 26u);
}

TEST_F(StatusSnapshot, NamesThePlatformAndAsksItNow) {
  const platform::DisplayTexts linux_texts{"linux",        "Ctrl+Shift+V", "Ctrl+Shift+R",
                                           "Ctrl+Shift+H", "Ctrl+V",       std::nullopt};
  struct Row {
    const char* name;
    platform::DisplayTexts texts;
    std::vector<platform::RunningApp> running;
    std::string expected_head;
    bool expected_keldar;
  };
  // Each row builds its own desktop, so the os and shortcut texts come from the given display
  // texts, and keldar_detected follows whether the named app is among the running apps.
  const std::vector<Row> rows = {
      {"simulated macOS texts",
       SimulatedDesktop::macos_display_texts(),
       {},
       R"({"version":"0.1.6","os":"macos","safePasteShortcut":"⌘⇧V",)"
       R"("rehydrateShortcut":"⌘⇧R","historyShortcut":"⌘⇧H",)",
       false},
      {"Linux texts, companion running",
       linux_texts,
       {{"app.keldar.desktop", "Keldar"}},
       R"({"version":"0.1.6","os":"linux","safePasteShortcut":"Ctrl+Shift+V",)"
       R"("rehydrateShortcut":"Ctrl+Shift+R","historyShortcut":"Ctrl+Shift+H",)",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto desktop = std::make_shared<SimulatedDesktop>(row.texts);
    desktop->set_running_apps(row.running);
    const AppHandle app = app_on(desktop);
    const state::DesktopStatus status = build_status_lock_free(app, state_, nothing_running);
    const std::string text = nlohmann::ordered_json(status).dump();
    EXPECT_EQ(text.substr(0, row.expected_head.size()), row.expected_head);
    EXPECT_EQ(status.keldar_detected, row.expected_keldar);
    // No front app is set here; the expected record has an empty identifier and the name Desktop,
    // and takes its os from the display texts.
    EXPECT_EQ(status.frontmost,
              (platform::FrontmostApp{"", "Desktop", row.texts.os, std::nullopt}));
  }
}

TEST_F(StatusSnapshot, CopiesTheStateAsItStands) {
  {
    // The guard's block ends before the build, so the builder never runs while this test holds the
    // lock.
    auto guard = lock_state(state_);
    guard->socket_path = "/run/user/1000/quivra/quivra.sock";
    guard->shortcut_warnings = {"Companion IPC socket unavailable: busy"};
    guard->last_tier_trace = tiers::TierExecutionTrace{};
    guard->last_tier_trace->total_elapsed_us = 42;
    guard->history.push_back(
        history::testing::make_entry("clip-1", "a", "b", history::HistoryKind::clean, 1));
    guard->counters.iban_count = 3;
    guard->policy_mode = state::PolicyMode::fail_closed;
    guard->operating_mode = state::OperatingMode::kel_companion;
    guard->shield_armed = false;
    guard->last_event_summary = "Shield armed via tray";
  }
  const nlohmann::ordered_json written = build_status_lock_free(app_, state_, nothing_running);
  EXPECT_EQ(written["socketPath"], "/run/user/1000/quivra/quivra.sock");
  EXPECT_EQ(written["shortcutWarnings"].dump(), R"(["Companion IPC socket unavailable: busy"])");
  EXPECT_EQ(written["lastTierTrace"]["totalElapsedUs"], 42);
  EXPECT_EQ(written["historyCount"], 1);
  EXPECT_EQ(written["counters"]["ibanCount"], 3);
  EXPECT_EQ(written["policyMode"], "fail_closed");
  EXPECT_EQ(written["operatingMode"], "kel_companion");
  EXPECT_EQ(written["shieldArmed"], false);
  EXPECT_EQ(written["lastEventSummary"], "Shield armed via tray");
}

// The probe takes the lock and changes the tiers, so it can finish only if the builder has
// released the lock. status.tiers shows the new values, so it is read after the probe; tier_status
// still reports auto, because the probe was handed a copy taken before its change.
TEST_F(StatusSnapshot, ProbesACopyOfTheSettingsWithoutTheLock) {
  Environment env = Environment::with({});
  env.loopback_ports.ollama = 21434;
  const AppHandle app = app_on(desktop_, env);
  std::optional<LoopbackPorts> probed_ports;
  const TierStatusProbe probe = [&](const tiers::TierConfig& config,
                                    const tiers::TierEnvironment& probed) {
    probed_ports = probed.ports;
    {
      // Would never return if the builder still held the lock.
      auto guard = lock_state(state_);
      guard->tiers.tier3_backend = "ollama";
      guard->tiers.tier2_port = 9000;
    }
    return nothing_running(config, probed);
  };
  const state::DesktopStatus status = build_status_lock_free(app, state_, probe);
  // The environment's loopback ports, with the ollama port changed, reach the probe unchanged.
  EXPECT_EQ(probed_ports, env.loopback_ports);
  EXPECT_EQ(status.tiers.tier3_backend, "ollama");
  EXPECT_EQ(status.tiers.tier2_port, 9000);
  EXPECT_EQ(status.tier_status.tier3_backend, "auto");
}

TEST_F(StatusSnapshot, AnExpiredVaultIsReportedAsShreddedButLeftForTheWatcher) {
  {
    auto guard = lock_state(state_);
    ASSERT_TRUE(guard->vault.allocate_or_record("anna", "PERSON", "Anna", "L4", "coref", {}));
  }
  // Advancing 1800 seconds is expected to put the single entry past the vault's lifetime.
  clock_->advance(std::chrono::seconds(1800));

  const state::DesktopStatus status = build_status_lock_free(app_, state_, nothing_running);
  EXPECT_EQ(status.vault_size, 0u);
  EXPECT_TRUE(status.vault_shredded);

  auto guard = lock_state(state_);
  EXPECT_TRUE(guard->vault_metadata().empty());
  const state::SanitizeResponse response =
      state::map_sanitize_response(quivra_core::SanitizeOutcome{}, {}, *guard);
  EXPECT_EQ(response.vault_size, 0u);
  EXPECT_TRUE(response.vault_shredded);
  // Returning true shows that neither building the status nor mapping the response expired the
  // vault; that is left to the caller of expire_ttl_if_needed.
  EXPECT_TRUE(guard->vault.expire_ttl_if_needed());
}

TEST_F(StatusSnapshot, FindsTheRegisteredState) {
  // With no registered DesktopState, the overload that takes only the app returns this error
  // instead of a status.
  EXPECT_EQ(build_status_lock_free(app_, nothing_running),
            std::unexpected(std::string("Desktop state is not available.")));
  auto shared = std::make_shared<state::DesktopState>(clock_, Environment::with({}));
  lock_state(*shared)->last_event_summary = "registered";
  // Once manage accepts the shared state, the same call finds it and reports its summary.
  ASSERT_TRUE(app_.manage(shared));
  const auto status = build_status_lock_free(app_, nothing_running);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->last_event_summary, "registered");
}

// Invalid UTF-8 in values, names and rules still gives valid JSON, and a scrubbed address in the
// vault and the history reaches no record.
TEST_F(StatusSnapshot, RecordsStayWellFormedAndHoldNoRealValue) {
  const std::string address = "anna.muster@example.ch";
  // The front app's identifier and name carry invalid UTF-8 bytes, as do a vault entry, a custom
  // rule, a gazetteer term and the quick-paste window title below.
  desktop_->set_front_app(platform::RunningApp{"com.bad\xC0\x80", "Bad\xFF App"});
  {
    auto guard = lock_state(state_);
    // The address is both the key and the original value of an EMAIL entry, so any record that
    // printed a vault original would contain it.
    ASSERT_TRUE(guard->vault.allocate_or_record(address, "EMAIL", address, "L1", "rfc", {}));
    ASSERT_TRUE(
        guard->vault.allocate_or_record("j\xFF", "PERSON", "J\xC3\xB6r\xFF", "L4", "coref", {}));
    guard->history.push_back(history::testing::make_entry(
        "clip-1", "Mail to [EMAIL_1]", "Mail to " + address, history::HistoryKind::scrubbed, 1));
    guard->rules.push_back({"custom-1", "Rule \xE2\x82", "app.\xF0\x9F", "macOS",
                            router::RouteAction::passthrough, false});
    guard->gazetteer.push_back("Term \xED\xA0\x80");
  }
  const nlohmann::ordered_json status = build_status_lock_free(app_, state_, nothing_running);
  auto guard = lock_state(state_);
  state::HudContext hud;
  hud.target_app = platform::FrontmostApp{"x", "Bad\xFF App", "macos", "t\xFF"};
  hud.history = guard->history_dtos();

  struct Row {
    const char* name;
    nlohmann::ordered_json written;
  };
  const std::vector<Row> rows = {
      {"status", status},
      {"history", guard->history_dtos()},
      {"vault listing", guard->vault_metadata()},
      {"quick-paste context", hud},
      {"receipt", guard->render_compliance_receipt("macos", *clock_)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each record is serialised the way the shell sends it, then must parse as JSON and contain
    // neither the full address nor its local part.
    const std::string text = shell::serialize_payload(row.written);
    EXPECT_TRUE(nlohmann::json::accept(text));
    EXPECT_EQ(text.find(address), std::string::npos);
    EXPECT_EQ(text.find("anna.muster"), std::string::npos);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib
