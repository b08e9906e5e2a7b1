/*
 * Table-driven tests for set_shield_settings. Each row gets a fresh app with the settings bodies
 * installed and may apply earlier settings. It records the status returned by an empty patch as
 * the baseline, then applies the row's patch and checks that only the listed JSON-pointer fields
 * differ from that baseline. The status probe handed to install_settings_bodies is a stub that
 * echoes the config, so tier status never depends on live engines. Two further tests check that a
 * rejected policy leaves all state and the alert file untouched, and that the probe runs without
 * the app lock and sees the new config.
 */
#include "commands/settings_command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_test_app.hpp"
#include "toast/overlay_config.hpp"

namespace quivra_desktop_lib::commands {
namespace {

using command_testing::CommandTestApp;
using command_testing::reply_error;
using command_testing::reply_value;
using nlohmann::json;

// The status probe of these tests: nothing live, and nothing asked of the network.
tiers::TierRuntimeStatus nothing_live(const tiers::TierConfig& config,
                                      const tiers::TierEnvironment&) {
  // Copies only the tier-2 switch and the tier-3 backend from the config and leaves every other
  // field as default-constructed, so the tierStatus block depends on nothing outside the config.
  tiers::TierRuntimeStatus status;
  status.tier2_enabled = config.tier2_gliner_enabled;
  status.tier3_backend = config.tier3_backend;
  return status;
}

// Passed to CommandTestApp as its installer, so every app built with it uses the stub probe.
void install_settings(CommandBodies& bodies) {
  install_settings_bodies(bodies, nothing_live);
}

// Wraps the patch under a settings key, sends it as a JSON string and returns the reply's value,
// which is the resulting status.
json call_settings(CommandTestApp& app, const json& settings) {
  return reply_value(app.invoke("set_shield_settings", json{{"settings", settings}}.dump()));
}

// The tests use this file's presence to tell whether a call wrote the alert settings.
std::filesystem::path alert_file(const CommandTestApp& app) {
  return app.home() / ".quivra" / "overlay_notifications.json";
}

// Builds an expected summary sentence: summary("Mode 1: Shortcut Shield", "armed", "pseudonymise")
// gives "Mode 1: Shortcut Shield · Shield armed · pseudonymise".
std::string summary(std::string_view mode, std::string_view shield, std::string_view policy) {
  return std::string(mode) + " · Shield " + std::string(shield) + " · " + std::string(policy);
}

// Produces the terms "Term from" through "Term from+count-1", so terms(0, 3) is ["Term 0", "Term
// 1", "Term 2"].
json terms(std::size_t from, std::size_t count) {
  json list = json::array();
  for (std::size_t i = from; i < from + count; ++i) list.push_back("Term " + std::to_string(i));
  return list;
}

// Used to build strings of multi-byte UTF-8 characters, so length caps can be checked in
// characters rather than in bytes.
std::string repeated(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(SetShieldSettings, NormalisesEachGivenFieldAndLeavesTheRest) {
  // The rows show the defaults this mode belongs to: the shield is armed and the policy is
  // pseudonymise, since the pausing row expects exactly that summary with no earlier call.
  const std::string mode2 = "Mode 2: Auto-Shield Clipboard Manager";
  // These are the default alert settings; rows that write no alert file expect the status to still
  // show exactly these values.
  const json alerts = {{"enabled", true},
                       {"durationMs", 3000},
                       {"position", "center"},
                       {"style", "lightbox"},
                       {"deliveryMode", "native_always"}};
  // The changed list holds only the fields expected to differ from the baseline, and every other
  // field must stay equal.
  struct Row {
    const char* name;
    json before;  // settings applied by an earlier call, or null
    json settings;
    std::vector<std::pair<std::string, json>> changed;  // JSON pointer into the status
    bool alert_file_written;
  };
  // Three blank entries come ahead of 300 real terms. If blanks counted towards the cap of 256,
  // only Term 0 to Term 252 would survive, but the row expects Term 0 to Term 255.
  json blanks_then_300 = {"", "  ", "\t"};
  for (const auto& term : terms(0, 300)) blanks_then_300.push_back(term);
  // Policy names are trimmed and lower-cased, and the American spelling maps to pseudonymise. The
  // operating mode may arrive as a one-key object naming the mode. An unknown or blank backend
  // keeps the earlier one, while a blank model becomes null. The model is cut to 128 characters
  // counted as code points: 128 two-byte ü stay whole, and 129 four-byte emoji become 128. Port
  // 1023 is ignored. An array alert patch is read by position: 20000 is lowered to 15000, and the
  // bogus style and the null entry are ignored.
  const std::vector<Row> rows = {
      {"empty patch rewrites only the sentence", nullptr, json::object(), {}, false},
      {"policy spelled with capitals",
       nullptr,
       {{"policyMode", "Fail-Closed"}},
       {{"/policyMode", "fail_closed"},
        {"/lastEventSummary", summary(mode2, "armed", "fail_closed")}},
       false},
      {"policy spelled the American way",
       {{"policyMode", "passthrough"}},
       {{"policyMode", " pseudonymize "}},
       {{"/policyMode", "pseudonymise"},
        {"/lastEventSummary", summary(mode2, "armed", "pseudonymise")}},
       false},
      {"pausing the shield",
       nullptr,
       {{"shieldArmed", false}},
       {{"/shieldArmed", false}, {"/lastEventSummary", summary(mode2, "paused", "pseudonymise")}},
       false},
      {"mode 1",
       nullptr,
       {{"operatingMode", "shortcut"}},
       {{"/operatingMode", "shortcut"},
        {"/lastEventSummary", summary("Mode 1: Shortcut Shield", "armed", "pseudonymise")}},
       false},
      {"mode 3 paused in passthrough",
       nullptr,
       {{"operatingMode", {{"kel_companion", nullptr}}},
        {"shieldArmed", false},
        {"policyMode", "passthrough"}},
       {{"/operatingMode", "kel_companion"},
        {"/shieldArmed", false},
        {"/policyMode", "passthrough"},
        {"/lastEventSummary",
         summary("Mode 3: KELDAR Companion Engine (Local IPC)", "paused", "passthrough")}},
       false},
      {"switches",
       nullptr,
       {{"autoScrubForExternalAi", false},
        {"autoRehydrateOnCopy", false},
        {"enableGeneralise", false},
        {"tier1PrimeEnabled", false},
        {"tier2GlinerEnabled", false},
        {"tier3LlmEnabled", true}},
       {{"/autoScrubForExternalAi", false},
        {"/autoRehydrateOnCopy", false},
        {"/enableGeneralise", false},
        {"/tiers/tier1PrimeEnabled", false},
        {"/tiers/tier2GlinerEnabled", false},
        {"/tiers/tier3LlmEnabled", true}},
       false},
      {"backend trimmed and lower-cased",
       nullptr,
       {{"tier3Backend", " Ollama "}},
       {{"/tiers/tier3Backend", "ollama"}},
       false},
      {"unknown backend dropped",
       {{"tier3Backend", "gemma4"}},
       {{"tier3Backend", "OpenAI"}},
       {},
       false},
      {"blank backend dropped", {{"tier3Backend", "lfm3"}}, {{"tier3Backend", ""}}, {}, false},
      {"blank model clears it",
       {{"tier3OllamaModel", "qwen3:4b"}},
       {{"tier3OllamaModel", "  "}},
       {{"/tiers/tier3OllamaModel", nullptr}},
       false},
      {"model trimmed",
       nullptr,
       {{"tier3OllamaModel", " qwen3:4b\n"}},
       {{"/tiers/tier3OllamaModel", "qwen3:4b"}},
       false},
      {"model of 300 characters cut to 128",
       nullptr,
       {{"tier3OllamaModel", std::string(300, 'm')}},
       {{"/tiers/tier3OllamaModel", std::string(128, 'm')}},
       false},
      {"model of 128 two-byte characters kept whole",
       nullptr,
       {{"tier3OllamaModel", repeated("ü", 128)}},
       {{"/tiers/tier3OllamaModel", repeated("ü", 128)}},
       false},
      {"model of 129 four-byte characters cut to 128",
       nullptr,
       {{"tier3OllamaModel", repeated("😀", 129)}},
       {{"/tiers/tier3OllamaModel", repeated("😀", 128)}},
       false},
      {"port 1023 dropped", nullptr, {{"tier2Port", 1023}}, {}, false},
      {"port 1024 kept", nullptr, {{"tier2Port", 1024}}, {{"/tiers/tier2Port", 1024}}, false},
      {"port 65535 kept", nullptr, {{"tier2Port", 65535}}, {{"/tiers/tier2Port", 65535}}, false},
      {"gazetteer of 300 terms keeps the first 256",
       nullptr,
       {{"gazetteer", terms(0, 300)}},
       {{"/gazetteer", terms(0, 256)}},
       false},
      {"blank terms do not count towards 256",
       nullptr,
       {{"gazetteer", blanks_then_300}},
       {{"/gazetteer", terms(0, 256)}},
       false},
      {"gazetteer of blanks empties it",
       nullptr,
       {{"gazetteer", {" ", "", "\u3000"}}},
       {{"/gazetteer", json::array()}},
       false},
      {"terms trimmed, case and repeats kept",
       nullptr,
       {{"gazetteer", {" Acme AG ", "acme ag", "Acme AG", std::string(130, 'x')}}},
       {{"/gazetteer", {"Acme AG", "acme ag", "Acme AG", std::string(128, 'x')}}},
       false},
      {"alert duration raised to its floor",
       nullptr,
       {{"overlayNotifications", {{"durationMs", 500}}}},
       {{"/overlayNotifications/durationMs", 1000}},
       true},
      {"empty alert patch still writes the file",
       nullptr,
       {{"overlayNotifications", json::object()}},
       {},
       true},
      {"alert patch as an array",
       nullptr,
       {{"overlayNotifications", {false, 20000, "top_left", "bogus", nullptr}}},
       {{"/overlayNotifications/enabled", false},
        {"/overlayNotifications/durationMs", 15000},
        {"/overlayNotifications/position", "top_left"}},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a new app, so no row inherits settings or an alert file from another.
    CommandTestApp app(install_settings);
    // Rows whose outcome depends on a prior value apply it first and ignore the reply. Examples
    // are an unknown backend that keeps the old one and a blank model that clears a set one.
    if (!row.before.is_null()) (void)call_settings(app, row.before);
    // An empty patch changes no field, so its reply serves as the baseline that the row's changes
    // are written into.
    json expected = call_settings(app, json::object());
    // The file is removed so that the existence check below sees only what the row's own patch
    // wrote.
    std::filesystem::remove(alert_file(app));

    json status = call_settings(app, row.settings);
    // Each change is written through its JSON pointer: "/tiers/tier3Backend" sets
    // expected["tiers"]["tier3Backend"].
    for (const auto& [pointer, value] : row.changed) expected[json::json_pointer(pointer)] = value;
    // tierStatus comes from the probe and has its own test, so it is dropped from both sides
    // before comparing.
    expected.erase("tierStatus");
    status.erase("tierStatus");
    EXPECT_EQ(status, expected);
    // The new summary must be stored in the app state as well as returned in the reply.
    EXPECT_EQ(json(app.lock()->last_event_summary), expected["lastEventSummary"]);

    ASSERT_EQ(std::filesystem::exists(alert_file(app)), row.alert_file_written);
    if (row.alert_file_written) {
      struct stat info {};
      ASSERT_EQ(::stat(alert_file(app).c_str(), &info), 0);
      // The alert file must be readable and writable by its owner only.
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      std::ifstream file(alert_file(app));
      std::stringstream text;
      text << file.rdbuf();
      // The file holds exactly the alert block that the status reports.
      EXPECT_EQ(json::parse(text.str()), status["overlayNotifications"]);
    } else {
      // Without an alert patch the alerts keep their defaults.
      EXPECT_EQ(status["overlayNotifications"], alerts);
    }
  }
}

// The unknown policy must reject the whole patch. The valid fields sent with it (paused shield,
// backend, empty gazetteer, alerts off) must not take effect, and no alert file may appear.
TEST(SetShieldSettings, UnknownPolicyChangesNothingAtAll) {
  CommandTestApp app(install_settings);
  EXPECT_EQ(reply_error(app.invoke(
                "set_shield_settings",
                R"({"settings":{"policyMode":"strict","shieldArmed":false,"tier3Backend":"ollama",)"
                R"("gazetteer":[],"overlayNotifications":{"enabled":false}}})")),
            "Unsupported policy mode: 'strict'");
  const auto guard = app.lock();
  EXPECT_EQ(guard->last_event_summary, state::kInitialEventSummary);
  EXPECT_TRUE(guard->shield_armed);
  EXPECT_EQ(guard->tiers.tier3_backend, "auto");
  // The gazetteer starts non-empty, so an empty list that had been applied would show here.
  EXPECT_FALSE(guard->gazetteer.empty());
  EXPECT_TRUE(guard->overlay_notifications.enabled);
  EXPECT_FALSE(std::filesystem::exists(alert_file(app)));
}

TEST(SetShieldSettings, StatusProbeSeesTheNewSettingsWithTheLockFree) {
  // This is set after construction because the probe lambda captures the app before the app
  // exists.
  CommandTestApp* running = nullptr;
  std::optional<tiers::TierConfig> probed;
  CommandTestApp app([&](CommandBodies& bodies) {
    install_settings_bodies(
        bodies, [&](const tiers::TierConfig& config, const tiers::TierEnvironment& env) {
          // Would never return if the command still held the lock.
          (void)running->lock();
          // Records the config the probe received, to check that it already holds the patch's
          // values.
          probed = config;
          return nothing_live(config, env);
        });
  });
  running = &app;
  const json status = call_settings(app, {{"tier3LlmEnabled", true}, {"tier3Backend", "gemma4"}});
  ASSERT_TRUE(probed.has_value());
  EXPECT_TRUE(probed->tier3_llm_enabled);
  EXPECT_EQ(probed->tier3_backend, "gemma4");
  // The reply's tierStatus is the probe's result, which echoes the new backend.
  EXPECT_EQ(status["tierStatus"]["tier3Backend"], "gemma4");
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
