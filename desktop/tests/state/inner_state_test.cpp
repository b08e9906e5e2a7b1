/*
 * Tests InnerState's starting values, how it reads overlay alert settings from a file under HOME,
 * how a sanitize outcome feeds the exposure counters, how the engine config follows policy,
 * override and switches, and what a RAM shred wipes or keeps. Each test builds its own state on a
 * fresh simulated clock and an explicit Environment, so none depends on the real home directory or
 * on another test.
 */
#include "state/inner_state.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quivra_desktop_lib::state {
namespace {

using quivra_core::SanitizeOutcome;
using quivra_core::SimulatedClock;

std::shared_ptr<SimulatedClock> make_clock() {
  return std::make_shared<SimulatedClock>();
}

TEST(InnerState, FreshStateHasTheStartingValues) {
  const InnerState state(make_clock(), Environment::with({}));
  EXPECT_EQ(state.operating_mode, OperatingMode::clipboard_manager);
  EXPECT_EQ(state.policy_mode, PolicyMode::pseudonymise);
  EXPECT_TRUE(state.auto_scrub_for_external_ai);
  EXPECT_TRUE(state.auto_rehydrate_on_copy);
  EXPECT_TRUE(state.shield_armed);
  EXPECT_TRUE(state.enable_generalise);
  // Five rules are expected before any are added; the shred test relies on this when it expects
  // six after adding one.
  EXPECT_EQ(state.rules.size(), 5u);
  EXPECT_TRUE(state.history.empty());
  EXPECT_EQ(state.vault.len(), 0u);
  EXPECT_FALSE(state.vault.is_shredded());
  EXPECT_EQ(state.counters, ExposureCounters{});
  EXPECT_EQ(state.last_event_summary,
            "Mode 2 Active: Auto-Shield Clipboard Manager · Auto-Rehydrate ready");
  // The byte length pins the encoding: the text has 67 characters, and 68 bytes holds only if the
  // middle dot is stored as two UTF-8 bytes.
  EXPECT_EQ(state.last_event_summary.size(), 68u);
  EXPECT_EQ(state.gazetteer, quivra_core::EngineConfig::defaults().gazetteer_terms);
  EXPECT_EQ(state.overlay_notifications, toast::OverlayNotificationConfig{});
  // Dumping through ordered_json checks key names and their order as well as values, and that the
  // unset model comes out as null.
  EXPECT_EQ(nlohmann::ordered_json(state.tiers).dump(),
            R"({"tier1PrimeEnabled":true,"tier2GlinerEnabled":true,"tier3LlmEnabled":false,)"
            R"("tier3Backend":"auto","tier3OllamaModel":null,"tier2Port":8192})");
  EXPECT_FALSE(state.last_tier_trace.has_value());
  EXPECT_FALSE(state.owned_clipboard.has_value());
  EXPECT_FALSE(state.own_write_change_count.has_value());
  EXPECT_EQ(state.shred_generation, 0u);
  EXPECT_EQ(state.next_clip_id, 1u);
  EXPECT_EQ(state.next_rule_id, 1u);
}

TEST(InnerState, AlertSettingsComeFromTheFileOrTheDefaults) {
  toast::OverlayNotificationConfig from_file;
  from_file.enabled = false;
  from_file.duration_ms = 5000;
  from_file.position = "top_left";
  // Expected for the sanitised row: every field at its default except the duration, where 99999 ms
  // is expected to come back as 15000.
  toast::OverlayNotificationConfig clamped;
  clamped.duration_ms = 15000;
  struct Row {
    const char* name;
    std::optional<std::string> file_text;
    toast::OverlayNotificationConfig expected;
  };
  // A missing file and unparseable text both fall back to defaults; a valid file is taken as
  // written, and an out-of-range duration is clamped.
  const std::vector<Row> rows = {
      {"no settings file", std::nullopt, {}},
      {"garbage", "{\"enabled\": tru", {}},
      {"a valid file is read",
       R"({"enabled":false,"durationMs":5000,"position":"top_left","style":"lightbox",)"
       R"("deliveryMode":"native_always"})",
       from_file},
      {"a read file is sanitised",
       R"({"enabled":true,"durationMs":99999,"position":"center","style":"lightbox",)"
       R"("deliveryMode":"native_always"})",
       clamped},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const quivra_desktop_lib::testing::TempDir home;
    if (row.file_text) {
      std::filesystem::create_directories(home.path() / ".quivra");
      // The temporary stream is flushed and closed at the end of this statement, so the file is
      // complete before the state below reads it.
      std::ofstream(home.path() / ".quivra" / "overlay_notifications.json") << *row.file_text;
    }
    const InnerState state(make_clock(), Environment::with({{"HOME", home.path().string()}}));
    EXPECT_EQ(state.overlay_notifications, row.expected);
  }
}

// Builds a span that carries only a labels pointer; the first label field holds the given kind and
// the other two stay empty.
quivra_core::RedactionSpan span_of(std::string kind) {
  // Spans point at labels that outlive them, as the engine's constants do.
  static std::set<std::string> names;
  // A deque, because push_back leaves earlier elements in place, so pointers handed out by earlier
  // calls stay valid.
  static std::deque<quivra_core::FindingLabels> labels;
  // Inserting a name already present returns the existing element, so repeated kinds such as
  // PERSON share one stored string that a set never moves.
  const std::string& name = *names.insert(std::move(kind)).first;
  labels.push_back(quivra_core::FindingLabels{name, "", ""});
  quivra_core::RedactionSpan span;
  span.labels = &labels.back();
  return span;
}

TEST(InnerState, RecordSanitizeCountsKindsByExactName) {
  struct Row {
    const char* name;
    std::vector<std::string> kinds;
    std::size_t statutes;
    bool blocked;
    bool count_run;
    ExposureCounters expected;
  };
  const std::vector<Row> rows = {
      {"mixed kinds; a kind in other case counts only in the total",
       {"IBAN", "OBFUSCATED", "EMAIL", "Iban"},
       0,
       false,
       true,
       {.clipboard_runs = 1, .total_spans_scrubbed = 4, .iban_count = 1, .secret_count = 1}},
      {"a blocked workbench scrub raises only the block count",
       {},
       0,
       true,
       false,
       {.fail_closed_blocks = 1}},
      {"every kind counter and kept statutes",
       {"AHV", "UID", "SECRET", "CARD", "PERSON", "PERSON", "ORG"},
       2,
       false,
       false,
       {.total_spans_scrubbed = 7,
        .ahv_count = 1,
        .uid_count = 1,
        .secret_count = 1,
        .card_count = 1,
        .person_count = 2,
        .statutes_preserved = 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    InnerState state(make_clock(), Environment::with({}));
    SanitizeOutcome outcome;
    for (const std::string& kind : row.kinds) outcome.spans.push_back(span_of(kind));
    // Only the number of kept statutes matters for statutes_preserved, so every entry repeats one
    // text.
    outcome.kept_statutes.assign(row.statutes, "Art. 321 StGB");
    outcome.blocked = row.blocked;
    // The second argument decides whether clipboard_runs grows; the blocked row passes false and
    // expects only fail_closed_blocks to move.
    state.record_sanitize(outcome, row.count_run);
    EXPECT_EQ(state.counters, row.expected);
  }
}

// The rows tie the numeric mode to the policy: passthrough gives 0, pseudonymise 1 and fail_closed
// 2. An override from policy_for_route replaces the state's policy, so an ocr_mask route gives 1
// even under passthrough.
TEST(InnerState, EngineConfigFollowsPolicyOverrideAndSwitches) {
  struct Row {
    const char* name;
    PolicyMode policy;
    std::optional<PolicyMode> policy_override;
    bool tier1;
    bool generalise;
    std::uint8_t expected_mode;
  };
  const std::vector<Row> rows = {
      {"the policy without an override", PolicyMode::fail_closed, std::nullopt, true, true, 2},
      {"an override wins over the policy", PolicyMode::fail_closed, PolicyMode::pseudonymise, true,
       true, 1},
      {"passthrough policy", PolicyMode::passthrough, std::nullopt, false, false, 0},
      {"a masking route scrubs", PolicyMode::passthrough,
       policy_for_route(router::RouteAction::ocr_mask), true, false, 1},
      {"a blocking route blocks", PolicyMode::pseudonymise,
       policy_for_route(router::RouteAction::fail_closed), false, true, 2},
      {"a passthrough route returns the text", PolicyMode::fail_closed,
       policy_for_route(router::RouteAction::passthrough), true, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    InnerState state(make_clock(), Environment::with({}));
    state.policy_mode = row.policy;
    state.tiers.tier1_prime_enabled = row.tier1;
    state.enable_generalise = row.generalise;
    // With an extra term added, the check below shows that the config carries the state's current
    // list rather than the defaults.
    state.gazetteer.push_back("Beispiel Holding AG");
    const quivra_core::EngineConfig config = state.engine_config(row.policy_override);
    EXPECT_EQ(config.mode, row.expected_mode);
    EXPECT_EQ(config.tier1_detectors, row.tier1);
    EXPECT_EQ(config.generalise, row.generalise);
    EXPECT_TRUE(config.known_secrets.empty());
    EXPECT_EQ(config.gazetteer_terms, state.gazetteer);
  }
}

TEST(InnerState, ShredWipesSessionDataAndKeepsSettings) {
  InnerState state(make_clock(), Environment::with({}));
  ASSERT_TRUE(state.vault.allocate_or_record("anna", "PERSON", "Anna", "L4", "ner", {}));
  history::ClipboardHistoryEntry entry;
  // take_clip_id returns the next id and advances the counter, so this entry gets 1 and
  // next_clip_id becomes 2.
  entry.id = state.take_clip_id();
  entry.real_text = quivra_core::SecretString("Anna");
  entry.safe_twin = quivra_core::SecretString("[PERSON_1]");
  state.history.push_back(std::move(entry));
  state.owned_clipboard = OwnedClipboard{"clip-1", 7, false};
  state.own_write_change_count = 7;
  state.counters.clipboard_runs = 3;
  state.rules.push_back({state.take_rule_id(), "Editor", "org.example.editor", "Linux",
                         router::RouteAction::passthrough, false});
  state.last_event_summary = "Scrubbed 1 span";

  // Shredding twice shows the call can be repeated and that each call raises shred_generation,
  // which ends at 2.
  state.shred_all_ram();
  state.shred_all_ram();

  EXPECT_EQ(state.shred_generation, 2u);
  EXPECT_TRUE(state.vault.is_shredded());
  EXPECT_TRUE(state.history.empty());
  EXPECT_FALSE(state.owned_clipboard.has_value());
  // Of the session records set above, only owned_clipboard is cleared; the own-write change count,
  // counters, rules, event summary and id counters all survive.
  EXPECT_EQ(state.own_write_change_count, 7);
  EXPECT_EQ(state.counters.clipboard_runs, 3u);
  EXPECT_EQ(state.rules.size(), 6u);
  EXPECT_EQ(state.last_event_summary, "Scrubbed 1 span");
  EXPECT_EQ(state.next_clip_id, 2u);
}

}  // namespace
}  // namespace quivra_desktop_lib::state
