/*
 * Tests the sanitize_text command through a CommandTestApp set up with install_text. Each test
 * invokes the command with JSON arguments, then checks the reply together with the shared state
 * reached through app.lock(): counters, last tier trace, policy, vault and event summary.
 * Scan-progress events are collected by the app, and a FakeLoopbackServer stands in for the Tier 2
 * sidecar. The tests check that the input cap and the policy override are enforced before any
 * state is touched, that progress stages follow the enabled tiers, and that the sidecar call runs
 * without holding the state lock while a vault shredded meanwhile still blocks the result.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_test_app.hpp"
#include "commands/text_commands.hpp"
#include "scan_progress.hpp"
#include "state/policy_mode.hpp"

namespace quivra_desktop_lib::commands {
namespace {

using command_testing::args_with;
using command_testing::CommandTestApp;
using command_testing::install_text;
using command_testing::kIbanText;
using command_testing::reply_error;
using command_testing::reply_value;
using quivra_test::FakeLoopbackServer;

// Blocked by the engine's sensitive-record check in fail-closed mode.
constexpr std::string_view kSensitiveText = "Der  STRAFBEFEHL";
constexpr std::string_view kLayer7Reason =
    "L7 Fail-Closed: Art. 5 lit. c DSG / Art. 47 BankG sensitive record detected";
constexpr std::string_view kShreddedReason =
    "SessionVault has been cryptographically shredded (HTTP 410 Gone)";

// modeOverride is added only when JSON is given for it, so "null" sends an explicit JSON null
// while nullptr leaves the key out.
std::string sanitize_args(std::string_view input, const char* mode_override_json = nullptr) {
  nlohmann::ordered_json args = {{"input", input}};
  if (mode_override_json != nullptr) {
    args["modeOverride"] = nlohmann::ordered_json::parse(mode_override_json);
  }
  return args.dump();
}

// Reduces each progress event to its stage and label, in arrival order, so a whole path can be
// compared in one check.
std::vector<std::pair<std::string, std::string>> stages_of(
    const std::vector<nlohmann::json>& events) {
  std::vector<std::pair<std::string, std::string>> stages;
  for (const auto& event : events) stages.emplace_back(event["stage"], event["label"]);
  return stages;
}

// The test holds the state lock across each invoke, so a refusal must reply without locking, or
// the test would block. The checks that follow show a refusal leaves the counters zero, records no
// tier trace and emits no progress events. The cap is in bytes: kTextInputCap + 1 is refused. An
// unknown override is reported in its trimmed, lower-cased form.
TEST(SanitizeText, RefusalsTakeNoLockAndLeaveNoTrace) {
  struct Row {
    const char* name;
    std::string args;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"one byte over the cap", sanitize_args(std::string(kTextInputCap + 1, 'a')),
       std::string(kInputCapMessage)},
      {"empty override", sanitize_args("x", R"("")"), "Unsupported policy mode: ''"},
      {"unknown override trimmed and lower-cased", sanitize_args("x", R"(" Strict ")"),
       "Unsupported policy mode: 'strict'"},
  };
  CommandTestApp app(install_text);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The reply arrives while the test holds the state lock.
    const auto held = app.lock();
    EXPECT_EQ(reply_error(app.invoke("sanitize_text", row.args)), row.error);
    EXPECT_EQ(held->counters, state::ExposureCounters{});
    EXPECT_FALSE(held->last_tier_trace.has_value());
    EXPECT_TRUE(app.events(kScanProgressEvent).empty());
  }
}

// Exactly kTextInputCap bytes are accepted. Because a run of "a" contains nothing to replace, the
// output keeps the full length.
TEST(SanitizeText, InputOfExactlyTheCapIsScanned) {
  CommandTestApp app(install_text);
  const auto reply =
      reply_value(app.invoke("sanitize_text", sanitize_args(std::string(kTextInputCap, 'a'))));
  EXPECT_EQ(reply["blocked"], false);
  EXPECT_EQ(reply["sanitizedText"].get<std::string>().size(), kTextInputCap);
}

// A new app is used per row so no policy carries over. An override is trimmed and matched without
// regard to case or hyphen versus underscore, and either spelling of pseudonymise is accepted. An
// override can loosen a fail-closed policy. The stored policy_mode is the same afterwards in every
// row.
TEST(SanitizeText, OverrideReplacesThePolicyForOneScanOnly) {
  struct Row {
    const char* name;
    state::PolicyMode stored;
    const char* mode_override;  // JSON, or null for an absent key
    bool blocked;
  };
  const std::vector<Row> rows = {
      {"absent uses the policy", state::PolicyMode::pseudonymise, nullptr, false},
      {"null uses the policy", state::PolicyMode::pseudonymise, "null", false},
      {"absent with a fail-closed policy", state::PolicyMode::fail_closed, nullptr, true},
      {"spelling with blanks and capitals", state::PolicyMode::pseudonymise, R"("  Fail-Closed ")",
       true},
      {"override loosens a strict policy", state::PolicyMode::fail_closed, R"("pseudonymize")",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CommandTestApp app(install_text);
    app.lock()->policy_mode = row.stored;
    const auto reply =
        reply_value(app.invoke("sanitize_text", sanitize_args(kSensitiveText, row.mode_override)));
    EXPECT_EQ(reply["blocked"], row.blocked);
    EXPECT_EQ(app.lock()->policy_mode, row.stored);
  }
}

// Passthrough, a shredded vault, a vault expired by advancing the clock 30 minutes, and all tiers
// disabled each emit only "done". Tier 1 alone emits tier1 then done. With all tiers on, the order
// is tier2, tier3, tier1, done, and the Tier 3 label depends on the configured backend.
TEST(SanitizeText, ProgressEventsFollowTheChosenPath) {
  using Stages = std::vector<std::pair<std::string, std::string>>;
  const std::pair<std::string, std::string> done{"done", "Done"};
  const std::pair<std::string, std::string> tier1{"tier1", "Finalizing · Tier 1 Prime Core…"};
  const std::pair<std::string, std::string> tier2{"tier2", "Scanning · Tier 2 GLiNER2-PII…"};
  // Returns a setup function that keeps its own copy of backend, so each row gets its own
  // configuration.
  const auto all_on = [](std::string backend) {
    return [backend](state::InnerState& s, quivra_core::SimulatedClock&) {
      s.tiers.tier1_prime_enabled = s.tiers.tier2_gliner_enabled = s.tiers.tier3_llm_enabled = true;
      s.tiers.tier3_backend = backend;
    };
  };
  struct Row {
    const char* name;
    std::function<void(state::InnerState&, quivra_core::SimulatedClock&)> setup;
    Stages stages;
  };
  const std::vector<Row> rows = {
      {"passthrough",
       [](state::InnerState& s, quivra_core::SimulatedClock&) {
         s.policy_mode = state::PolicyMode::passthrough;
       },
       {done}},
      {"shredded vault",
       [](state::InnerState& s, quivra_core::SimulatedClock&) { s.vault.crypto_shred(); },
       {done}},
      {"expired vault",
       [](state::InnerState&, quivra_core::SimulatedClock& clock) {
         clock.advance(std::chrono::minutes(30));
       },
       {done}},
      {"all three tiers off",
       [](state::InnerState& s, quivra_core::SimulatedClock&) {
         s.tiers.tier1_prime_enabled = s.tiers.tier2_gliner_enabled = s.tiers.tier3_llm_enabled =
             false;
       },
       {done}},
      {"Tier 1 only",
       [](state::InnerState& s, quivra_core::SimulatedClock&) {
         s.tiers.tier2_gliner_enabled = s.tiers.tier3_llm_enabled = false;
       },
       {tier1, done}},
      {"all on with Ollama",
       all_on("ollama"),
       {tier2, {"tier3", "Scanning · Tier 3 Ollama…"}, tier1, done}},
      {"all on with the automatic backend",
       all_on("auto"),
       {tier2, {"tier3", "Scanning · Tier 3 Local LLM…"}, tier1, done}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CommandTestApp app(install_text);
    // The lock guard is a temporary that is released at the end of this statement, before the
    // command runs.
    row.setup(*app.lock(), app.clock());
    (void)reply_value(app.invoke("sanitize_text", sanitize_args(kIbanText)));
    EXPECT_EQ(stages_of(app.events(kScanProgressEvent)), row.stages);
  }
}

// With the vault shredded, the scan is blocked with the shredded reason and makes no connection to
// the sidecar, even though tier2_port points at a listening server.
TEST(SanitizeText, ShreddedVaultSendsTheTextToNoLocalServer) {
  CommandTestApp app(install_text);
  FakeLoopbackServer sidecar;
  {
    auto guard = app.lock();
    guard->tiers.tier2_port = sidecar.port();
    guard->vault.crypto_shred();
  }
  const auto reply = reply_value(app.invoke("sanitize_text", sanitize_args(kIbanText)));
  EXPECT_EQ(reply["blocked"], true);
  EXPECT_EQ(reply["blockReason"], kShreddedReason);
  EXPECT_EQ(sidecar.connections(), 0);
}

// Tier 2 waits on a sidecar that answers only when the test lets it; meanwhile the test takes the
// state lock, which it could not if the scan held it.
TEST(SanitizeText, SplitPathRunsTheSidecarOutsideTheLock) {
  struct Row {
    const char* name;
    bool shred_while_waiting;
  };
  // Two rows share the same setup. The only difference is whether the vault is shredded while the
  // sidecar reply is held back.
  for (const Row row :
       {Row{"lock taken and released", false}, Row{"vault shredded meanwhile", true}}) {
    SCOPED_TRACE(row.name);
    CommandTestApp app(install_text);
    FakeLoopbackServer sidecar;
    std::promise<void> answer;
    // Holds the reply until the promise is set. The 30-second bound keeps a failing test from
    // hanging forever.
    FakeLoopbackServer::Reply held =
        FakeLoopbackServer::Reply::whole("HTTP/1.1 200 OK\r\n\r\n{\"spans\":[]}");
    held.before_send = [released = answer.get_future().share()] {
      (void)released.wait_for(std::chrono::seconds(30));
    };
    sidecar.on("POST /extract", std::move(held));
    app.lock()->tiers.tier2_port = sidecar.port();

    // invoke_later runs the command asynchronously and returns a future for its reply.
    auto pending = app.invoke_later("sanitize_text", sanitize_args(kIbanText));
    // Once the sidecar has the request, the scan is waiting inside Tier 2.
    ASSERT_TRUE(sidecar.wait_for_requests(1, std::chrono::seconds(30)));
    {
      // This lock can only be taken because the scan does not hold it while waiting on the
      // sidecar.
      auto guard = app.lock();
      if (row.shred_while_waiting) guard->shred_all_ram();
    }
    // Lets the sidecar send its reply so the scan can finish.
    answer.set_value();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto reply = reply_value(pending.get());

    // Tier 2 ran against the loopback sidecar in both rows. When the vault was shredded during the
    // wait, the finished scan still reports blocked with the shredded reason and vaultShredded
    // true instead of a scrubbed text.
    EXPECT_TRUE(reply["tierTrace"]["tier2"]["engineDetail"].get<std::string>().starts_with(
        "GLiNER2-PII (127.0.0.1:"));
    EXPECT_EQ(reply["blocked"], row.shred_while_waiting);
    if (row.shred_while_waiting) {
      EXPECT_EQ(reply["blockReason"], kShreddedReason);
      EXPECT_EQ(reply["vaultShredded"], true);
    } else {
      EXPECT_NE(reply["sanitizedText"].get<std::string>().find("[IBAN_1]"), std::string::npos);
    }
  }
}

// One app is used for every row, so counters accumulate. spans and blocks mirror what
// total_spans_scrubbed and fail_closed_blocks should hold after each scan, and clipboard_runs
// stays zero. Only the blocked scan changes last_event_summary, and a later unblocked scan leaves
// the block reason in place. The stored trace's total time must equal the one in the reply.
TEST(SanitizeText, ScansCountSpansAndBlocksButNoClipboardRun) {
  struct Row {
    const char* name;
    std::string args;
    bool blocked;
    std::string summary;  // afterwards
  };
  const std::string initial(state::kInitialEventSummary);
  const std::vector<Row> rows = {
      {"scrubbed", sanitize_args(kIbanText), false, initial},
      {"scrubbed again", sanitize_args(kIbanText), false, initial},
      {"blocked by the sensitive-record check", sanitize_args(kSensitiveText, R"("fail_closed")"),
       true, std::string(kLayer7Reason)},
      {"unblocked leaves the summary", sanitize_args(kIbanText), false, std::string(kLayer7Reason)},
  };
  CommandTestApp app(install_text);
  std::uint64_t spans = 0;
  std::uint64_t blocks = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto reply = reply_value(app.invoke("sanitize_text", row.args));
    EXPECT_EQ(reply["blocked"], row.blocked);
    spans += reply["spans"].size();
    blocks += row.blocked ? 1 : 0;
    const auto guard = app.lock();
    EXPECT_EQ(guard->counters.clipboard_runs, 0u);
    EXPECT_EQ(guard->counters.total_spans_scrubbed, spans);
    EXPECT_EQ(guard->counters.fail_closed_blocks, blocks);
    EXPECT_EQ(reply["counters"]["totalSpansScrubbed"], spans);
    EXPECT_EQ(guard->last_event_summary, row.summary);
    ASSERT_TRUE(guard->last_tier_trace.has_value());
    EXPECT_EQ(guard->last_tier_trace->total_elapsed_us, reply["tierTrace"]["totalElapsedUs"]);
  }
  // Makes sure at least one scan actually replaced something, so the span counter checks are not
  // trivially met by zeros.
  EXPECT_GT(spans, 0u);
}

// Pausing the shield does not stop an explicit sanitize_text in any operating mode: the IBAN is
// replaced with [IBAN_1], and the vault then holds one entry.
TEST(SanitizeText, ScrubsWithTheShieldPausedInEveryMode) {
  for (const auto mode : {state::OperatingMode::shortcut, state::OperatingMode::clipboard_manager,
                          state::OperatingMode::kel_companion}) {
    SCOPED_TRACE(state::operating_mode_name(mode));
    CommandTestApp app(install_text);
    {
      auto guard = app.lock();
      guard->operating_mode = mode;
      guard->shield_armed = false;
    }
    const auto reply = reply_value(app.invoke("sanitize_text", sanitize_args(kIbanText)));
    EXPECT_EQ(reply["blocked"], false);
    EXPECT_NE(reply["sanitizedText"].get<std::string>().find("[IBAN_1]"), std::string::npos);
    EXPECT_EQ(reply["vaultSize"], 1);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
