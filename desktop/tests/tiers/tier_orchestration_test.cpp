/*
 * Tests the pipeline that scrubs a text with Tier 1 (the core engine), Tier 2 (the GLiNER2 sidecar
 * or its built-in NER fallback) and Tier 3 (a local LLM audit). sanitize_with_tiers_traced does
 * everything in one call against a SessionVault. The same work can be split into
 * collect_external_tier_spans_with_progress, which only queries the outside engines, and
 * finalize_sanitize_with_precomputed, which applies the collected spans. The fixture shares one
 * SimulatedClock between the vault, the sidecar pause and the tests. It starts with no listener on
 * any model port, and tests bring engines up by putting fake ports into env_. Each run also
 * returns a per-tier trace, whose status, detail and note are checked as exact strings.
 */
#include "tiers/tier_orchestration.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fake_loopback_server.hpp"
#include "support/foreign_listener.hpp"
#include "tiers/loopback_cancel.hpp"
#include "tiers/loopback_replies.hpp"
#include "tiers/sidecar_pause.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

using namespace std::chrono_literals;
using quivra_core::EngineConfig;
using quivra_core::SimulatedClock;
using quivra_core::vault::SessionVault;
using quivra_test::FakeLoopbackServer;
using quivra_test::ForeignListener;
using quivra_test::unused_loopback_port;
using Reply = FakeLoopbackServer::Reply;
using loopback_replies::chat_reply;
using loopback_replies::http_ok;

// A chat server that names model "m" and answers every audit with `content`.
void serve_audit(FakeLoopbackServer& server, const std::string& content) {
  server.on("GET /v1/models", http_ok(R"({"data":[{"id":"m"}]})"));
  server.on("POST /v1/chat/completions", chat_reply(content));
}

// Only the engine mode differs from the defaults. In these tests, 0 is Passthrough, 2 blocks on an
// LLM-flagged clause, and 1 only notes it.
EngineConfig engine_mode(std::uint8_t mode) {
  EngineConfig config = EngineConfig::defaults();
  config.mode = mode;
  return config;
}

// The default Tier 2 port is a fresh unused port picked on each call, so Tier 2 falls back to
// built-in NER unless a test passes a fake's port.
TierConfig switches(bool t1, bool t2, bool t3, std::string backend = "auto",
                    std::uint16_t tier2_port = unused_loopback_port()) {
  TierConfig config;
  config.tier1_prime_enabled = t1;
  config.tier2_gliner_enabled = t2;
  config.tier3_llm_enabled = t3;
  config.tier3_backend = std::move(backend);
  config.tier2_port = tier2_port;
  return config;
}

// Nothing listens on any model port unless a test puts a fake there.
TierEnvironment quiet_environment() {
  return TierEnvironment{LoopbackPorts{unused_loopback_port(), unused_loopback_port(),
                                       unused_loopback_port(), unused_loopback_port()},
                         "\u2318\u21E7V", true};
}

// ordered_json keeps keys in the order the telemetry serialiser writes them, so the compact string
// can be compared exactly as written.
std::string json_of(const TierRunTelemetry& telemetry) {
  return to_compact_json(nlohmann::ordered_json(telemetry));
}

class TierOrchestration : public ::testing::Test {
 protected:
  std::shared_ptr<SimulatedClock> clock_ = std::make_shared<SimulatedClock>();
  SessionVault vault_{clock_};
  TierEnvironment env_ = quiet_environment();
};

// Mode 0 returns the text untouched, email included. Tier 1 reports a bypass, while Tiers 2 and 3
// read as disabled even though all three switches are on.
TEST_F(TierOrchestration, PassthroughBypassesEveryTier) {
  const auto [outcome, trace] = sanitize_with_tiers_traced(
      "Mail anna@example.ch", engine_mode(0), switches(true, true, true), true, vault_, env_);
  EXPECT_EQ(outcome.sanitized_text.view(), "Mail anna@example.ch");
  EXPECT_EQ(trace.tier1.status, "ran");
  EXPECT_EQ(trace.tier1.engine_detail, "Passthrough (0 ms bypass)");
  for (const auto* tier : {&trace.tier2, &trace.tier3}) {
    EXPECT_EQ(tier->status, "disabled");
    EXPECT_EQ(tier->engine_detail, "Bypassed under Passthrough mode");
  }
}

// With every tier off, the text (zero-width space included) comes back byte for byte and nothing
// is stored. A disabled tier's trace still serialises in full, with a null note.
TEST_F(TierOrchestration, AllTiersOffReturnTheTextUnlessTheVaultIsShredded) {
  const std::string text = "a\u200Bb";
  auto [outcome, trace] = sanitize_with_tiers_traced(
      text, engine_mode(1), switches(false, false, false), true, vault_, env_);
  EXPECT_EQ(outcome.sanitized_text.view(), text);
  EXPECT_FALSE(outcome.blocked);
  EXPECT_EQ(vault_.len(), 0u);
  EXPECT_EQ(
      json_of(trace.tier3),
      R"j({"tier":3,"name":"Tier 3 · Local Semantic LLM","executed":false,"status":"disabled",)j"
      R"j("engineDetail":"Disabled by user (All tiers OFF)","elapsedUs":0,"candidatesFound":0,)j"
      R"j("acceptedSpans":[],"note":null})j");

  // After crypto_shred, the same call is refused with empty text and the 410 Gone reason, and
  // every tier's detail loses the "(All tiers OFF)" suffix seen before.
  vault_.crypto_shred();
  std::tie(outcome, trace) = sanitize_with_tiers_traced(
      text, engine_mode(1), switches(false, false, false), true, vault_, env_);
  EXPECT_TRUE(outcome.blocked);
  EXPECT_TRUE(outcome.sanitized_text.empty());
  EXPECT_EQ(outcome.block_reason,
            "SessionVault has been cryptographically shredded (HTTP 410 Gone)");
  for (const auto* tier : {&trace.tier1, &trace.tier2, &trace.tier3}) {
    EXPECT_EQ(tier->engine_detail, "Disabled by user");
  }
}

// Progress arrives in the order Tier 2, Tier 3, then Tier 1 as the finalizing step, and the Tier 3
// label names the chosen backend. With nothing listening, Tier 2 still runs as built-in NER and
// finds one candidate, while Tier 3 stays offline and is not executed.
TEST_F(TierOrchestration, CollectorReportsProgressAndFallsBackWhenEnginesAreDown) {
  std::vector<std::pair<std::string, std::string>> calls;
  auto progress = [&calls](std::string_view stage, std::string_view label) {
    calls.emplace_back(stage, label);
  };
  const auto tiers = switches(true, true, true, "ollama");
  const auto collected = collect_external_tier_spans_with_progress(
      "Klient Hans Muster", engine_mode(1), tiers, true, progress, *clock_, env_);
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::string>>{
                       {"tier2", "Scanning \u00B7 Tier 2 GLiNER2-PII\u2026"},
                       {"tier3", "Scanning \u00B7 Tier 3 Ollama\u2026"},
                       {"tier1", "Finalizing \u00B7 Tier 1 Prime Core\u2026"}}));
  EXPECT_EQ(collected.tier2.status, "ran");
  EXPECT_EQ(collected.tier2.engine_detail, "Built-In Multilingual NER (GLiNER2 :" +
                                               std::to_string(tiers.tier2_port) + " offline)");
  EXPECT_EQ(collected.tier2.candidates_found, 1u);
  EXPECT_EQ(collected.tier2.note,
            "GLiNER2-PII neural model is not running \u2014 using lightweight built-in NER "
            "fallback. Open Engines to install or start GLiNER2-PII.");
  EXPECT_EQ(collected.tier3.status, "offline");
  EXPECT_FALSE(collected.tier3.executed);
  EXPECT_EQ(collected.tier3.engine_detail, "No local LLM reachable for 'ollama' on 127.0.0.1");

  // With all switches off, only the Tier 1 finalizing stage is reported and no spans are
  // collected.
  calls.clear();
  const auto quiet = collect_external_tier_spans_with_progress("Klient Hans Muster", engine_mode(1),
                                                               switches(false, false, false), true,
                                                               progress, *clock_, env_);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls.front().first, "tier1");
  EXPECT_TRUE(quiet.spans.empty());
}

// A sidecar that never finishes its answer costs at most the Tier 2 time-out, or less when the
// caller's cancel ends the wait; either way the built-in recogniser still runs, and the trace says
// which of the two happened.
TEST_F(TierOrchestration, SidecarThatNeverFinishesFallsBackToTheBuiltInRecogniser) {
  struct Case {
    const char* name;
    Reply reply;
    std::chrono::milliseconds timeout;
    bool cancel_once_asked;
    std::string detail_end;
    std::string note;
  };
  const std::string fallback_note =
      "GLiNER2-PII neural model is not running \u2014 using lightweight built-in NER fallback. "
      "Open Engines to install or start GLiNER2-PII.";
  // The first reply trickles out in 20 ms steps behind 2000 spaces, so the 200 ms time-out ends
  // the wait before the spans JSON arrives, and the detail ends in offline. The second reply never
  // answers, but its before_send hook raises the cancel once the request is in, so even a 60 s
  // time-out is not waited out, and the detail ends in not awaited.
  const std::vector<Case> cases = {
      {"trickles_past_the_time_out",
       Reply::trickle("HTTP/1.1 200 OK\r\n\r\n" + std::string(2000, ' ') +
                          R"({"spans":[{"start":7,"end":18,"label":"person","score":0.9}]})",
                      20ms),
       200ms, false, " offline)", fallback_note},
      {"cancelled_by_a_newer_copy", Reply::never(), 60'000ms, true, " not awaited)",
       "A newer clipboard copy arrived while GLiNER2-PII was still answering \u2014 this copy "
       "was scrubbed with the lightweight built-in NER only."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh cancel, because a raised one stays raised until cleared, as the pause
    // test below shows.
    const auto cancel = LoopbackCancel::create();
    ASSERT_TRUE(cancel.has_value());
    FakeLoopbackServer sidecar;
    Reply reply = c.reply;
    // The hook holds its own copy of the cancel handle and raises it just before the fake would
    // answer, standing in for a newer clipboard copy.
    if (c.cancel_once_asked) reply.before_send = [cancel = *cancel] { cancel->raise(); };
    sidecar.on("POST /extract", reply);
    env_.tier2_timeout = c.timeout;
    env_.tier2_cancel = *cancel;
    const auto tiers = switches(true, true, false, "auto", sidecar.port());
    const auto collected = collect_external_tier_spans_with_progress(
        "Klient Hans Muster", engine_mode(1), tiers, false, nullptr, *clock_, env_);
    // In both cases exactly one request reaches the sidecar and no reply finishes, yet built-in
    // NER still yields one candidate.
    EXPECT_EQ(sidecar.requests().size(), 1u);
    EXPECT_EQ(sidecar.replies_finished(), 0);
    EXPECT_EQ(collected.tier2.status, "ran");
    EXPECT_EQ(collected.tier2.engine_detail, "Built-In Multilingual NER (GLiNER2 :" +
                                                 std::to_string(sidecar.port()) + c.detail_end);
    EXPECT_EQ(collected.tier2.candidates_found, 1u);
    EXPECT_EQ(collected.tier2.note, c.note);
  }
}

// A sidecar that ran out of time is not asked again until its pause is over; one whose wait a
// newer copy cancelled is asked as usual, as it may only have been slow.
TEST_F(TierOrchestration, SidecarThatRanOutOfTimeIsSkippedForAWhile) {
  // 4000 spaces trickled in 20 ms steps cannot finish inside the 200 ms time-out, so any call that
  // reaches this sidecar ends offline.
  FakeLoopbackServer sidecar;
  sidecar.on("POST /extract", Reply::trickle("HTTP/1.1 200 OK\r\n\r\n" + std::string(4000, ' '),
                                             20ms));
  env_.tier2_timeout = 200ms;
  env_.tier2_pause = std::make_shared<SidecarPause>(clock_);
  const auto cancel = LoopbackCancel::create();
  ASSERT_TRUE(cancel.has_value());
  env_.tier2_cancel = *cancel;
  const auto tiers = switches(true, true, false, "auto", sidecar.port());
  const std::string port = std::to_string(sidecar.port());
  const auto scrub = [&] {
    return collect_external_tier_spans_with_progress("Klient Hans Muster", engine_mode(1), tiers,
                                                     false, nullptr, *clock_, env_)
        .tier2;
  };

  // This one-off reply serves only the first call, which ends not awaited; later calls get the
  // trickling reply set above.
  Reply cancelled = Reply::never();
  cancelled.before_send = [cancel = *cancel] { cancel->raise(); };
  sidecar.once("POST /extract", cancelled);
  EXPECT_EQ(scrub().engine_detail, "Built-In Multilingual NER (GLiNER2 :" + port + " not awaited)");
  (*cancel)->clear();
  EXPECT_EQ(scrub().engine_detail, "Built-In Multilingual NER (GLiNER2 :" + port + " offline)");
  ASSERT_EQ(sidecar.requests().size(), 2u);

  // One second short of kSidecarPause, the sidecar is not asked (the request count is still two),
  // and Tier 2 reports paused while built-in NER still finds the candidate.
  clock_->advance(kSidecarPause - std::chrono::seconds{1});
  const auto paused = scrub();
  EXPECT_EQ(sidecar.requests().size(), 2u);
  EXPECT_EQ(paused.status, "ran");
  EXPECT_EQ(paused.candidates_found, 1u);
  EXPECT_EQ(paused.engine_detail, "Built-In Multilingual NER (GLiNER2 :" + port + " paused)");
  EXPECT_EQ(paused.note,
            "GLiNER2-PII did not answer in time on a recent request, so it is not asked for 30 s "
            "\u2014 this text was scrubbed with the lightweight built-in NER only.");

  // Once the full pause has passed, the sidecar gets a third request and times out again.
  clock_->advance(std::chrono::seconds{1});
  EXPECT_EQ(scrub().engine_detail, "Built-In Multilingual NER (GLiNER2 :" + port + " offline)");
  EXPECT_EQ(sidecar.requests().size(), 3u);
}

// The sidecar port and the LFM3 port are held by listeners running as nobody. Each listener must
// see at least one connection but zero bytes, so the scrub may probe these ports yet sends them no
// text. Name and email are still removed.
TEST_F(TierOrchestration, EnginesOfAnotherUserHearNothingAndTheScrubStillCompletes) {
  if (!ForeignListener::can_switch_users()) GTEST_SKIP() << "needs root to run as nobody";
  const auto sidecar = ForeignListener::as_nobody();
  const auto lfm3 = ForeignListener::as_nobody();
  FakeLoopbackServer gemma4;  // ours
  serve_audit(gemma4, R"({"entities":[{"text":"Project Falcon","kind":"CASE_ID"}]})");
  env_.ports.lfm3 = lfm3->port();
  env_.ports.gemma4 = gemma4.port();
  const std::string text = "Klient Hans Muster, anna@example.ch, Project Falcon";
  const std::string held_sidecar =
      "127.0.0.1:" + std::to_string(sidecar->port()) + " held by another user's program";

  // Naming lfm3 gives no fallback to the live Gemma fake: Tier 3 goes offline and its detail names
  // the held port.
  const auto [named, named_trace] = sanitize_with_tiers_traced(
      text, engine_mode(1), switches(true, true, true, "lfm3", sidecar->port()), true, vault_,
      env_);
  EXPECT_FALSE(named.blocked);
  EXPECT_EQ(named.sanitized_text.view().find("anna@example.ch"), std::string_view::npos);
  EXPECT_EQ(named.sanitized_text.view().find("Hans Muster"), std::string_view::npos);
  EXPECT_EQ(named_trace.tier2.status, "ran");
  EXPECT_EQ(named_trace.tier2.engine_detail, "Built-In Multilingual NER (" + held_sidecar + ")");
  EXPECT_EQ(named_trace.tier2.note,
            "127.0.0.1:" + std::to_string(sidecar->port()) +
                " is held by another user's program, so no text was sent to it \u2014 using "
                "lightweight built-in NER fallback.");
  EXPECT_EQ(named_trace.tier3.status, "offline");
  EXPECT_EQ(named_trace.tier3.engine_detail,
            "No local LLM (127.0.0.1:" + std::to_string(lfm3->port()) +
                " held by another user's program)");

  // Automatic choice passes the other user's server over for ours.
  const auto [automatic, automatic_trace] = sanitize_with_tiers_traced(
      text, engine_mode(1), switches(true, true, true, "auto", sidecar->port()), true, vault_,
      env_);
  EXPECT_EQ(automatic_trace.tier3.status, "ran");
  EXPECT_EQ(automatic.sanitized_text.view().find("Project Falcon"), std::string_view::npos);
  // Both Gemma requests come from the automatic run, so the named lfm3 run never reached Gemma.
  EXPECT_EQ(gemma4.requests().size(), 2u);  // model list, audit

  for (auto* listener : {sidecar.get(), lfm3.get()}) {
    const auto heard = listener->finish();
    ASSERT_TRUE(heard.has_value());
    EXPECT_GE(heard->connections, 1);
    EXPECT_EQ(heard->bytes, 0u);
  }
}

// A fourth argument of false marks a hot background run. Tier 3 is skipped before any backend is
// contacted, and its detail quotes env_.scrub_shortcut.
TEST_F(TierOrchestration, HotLoopSkipsTheAuditWithoutContactingIt) {
  FakeLoopbackServer lfm3, gemma4, ollama;
  env_.ports = LoopbackPorts{lfm3.port(), gemma4.port(), ollama.port(), unused_loopback_port()};
  env_.scrub_shortcut = "Ctrl+Shift+V";
  const auto [outcome, trace] = sanitize_with_tiers_traced(
      "Hans Muster", engine_mode(1), switches(true, false, true), false, vault_, env_);
  EXPECT_EQ(trace.tier3.status, "skipped_hot_loop");
  EXPECT_EQ(trace.tier3.engine_detail,
            "Skipped on hot background watcher (runs on Workbench / Ctrl+Shift+V)");
  EXPECT_EQ(lfm3.connections() + gemma4.connections() + ollama.connections(), 0);
}

// In mode 2, a sensitive_clause verdict blocks the text with a reason that names model m, even
// though the model's reason is empty, and nothing goes into the vault. Mode 1 keeps the same note
// but lets the text through.
TEST_F(TierOrchestration, SensitiveClauseBlocksOnlyInFailClosedMode) {
  FakeLoopbackServer lfm3;
  serve_audit(lfm3, R"({"entities":[],"sensitive_clause":true,"reason":""})");
  env_.ports.lfm3 = lfm3.port();
  const auto tiers = switches(true, false, true, "lfm3");

  const auto [blocked, trace] = sanitize_with_tiers_traced(
      "Project Falcon is confidential", engine_mode(2), tiers, true, vault_, env_);
  EXPECT_TRUE(blocked.blocked);
  EXPECT_EQ(blocked.block_reason,
            "Tier-3 Local LLM Fail-Closed (m): Implicit sensitive confidentiality risk detected.");
  EXPECT_EQ(trace.tier1.status, "ran");
  EXPECT_EQ(trace.tier1.engine_detail, "quivra-core L1\u2013L7");
  // Tier 1 reports 0 µs because elapsed time is read from the simulated clock.
  EXPECT_EQ(trace.tier1.elapsed_us, 0u);
  EXPECT_EQ(trace.tier1.candidates_found, 0u);
  EXPECT_EQ(trace.tier3.note, "Implicit confidentiality risk flagged by local LLM");
  EXPECT_EQ(vault_.len(), 0u);

  const auto [noted, noted_trace] = sanitize_with_tiers_traced(
      "Project Falcon is confidential", engine_mode(1), tiers, true, vault_, env_);
  EXPECT_FALSE(noted.blocked);
  EXPECT_EQ(noted_trace.tier3.note, "Implicit confidentiality risk flagged by local LLM");
}

// A chat reply that is not JSON leaves Tier 3 offline and not executed, with the model named in
// the detail; even mode 2 does not block the text.
TEST_F(TierOrchestration, AnAuditThatWasNotReadIsNotARun) {
  FakeLoopbackServer lfm3;
  lfm3.on("GET /v1/models", http_ok(R"({"data":[{"id":"m"}]})"));
  lfm3.on("POST /v1/chat/completions", http_ok("not json"));
  env_.ports.lfm3 = lfm3.port();
  const auto [outcome, trace] = sanitize_with_tiers_traced(
      "Project Falcon", engine_mode(2), switches(true, false, true, "lfm3"), true, vault_, env_);
  EXPECT_FALSE(outcome.blocked);
  EXPECT_EQ(trace.tier3.status, "offline");
  EXPECT_FALSE(trace.tier3.executed);
  EXPECT_EQ(trace.tier3.engine_detail, "m @ 127.0.0.1");
  EXPECT_EQ(trace.tier3.candidates_found, 0u);
  EXPECT_EQ(trace.tier3.note, "Local LLM request failed (text not audited)");
}

// With Tier 1 off, Tier 2's built-in NER spans are still applied: the name is replaced while the
// email stays, and every outcome span is listed under Tier 2.
TEST_F(TierOrchestration, Tier1OffStillAppliesOuterFindings) {
  const auto [outcome, trace] =
      sanitize_with_tiers_traced("Klient Hans Muster, anna@example.ch", engine_mode(1),
                                 switches(false, true, false), true, vault_, env_);
  EXPECT_EQ(trace.tier1.status, "disabled");
  EXPECT_EQ(trace.tier1.engine_detail, "Disabled by user (vault & statute guard active for T2/T3)");
  EXPECT_EQ(outcome.sanitized_text.view().find("Hans Muster"), std::string::npos);
  EXPECT_NE(outcome.sanitized_text.view().find("anna@example.ch"), std::string::npos);
  EXPECT_EQ(trace.tier2.accepted_spans.size(), outcome.spans.size());
}

// Each outcome span is looked up as "placeholder · kind" in the accepted list of the tier its
// layer prefix names (T2, T3, otherwise Tier 1). Together the three lists hold exactly the three
// spans.
TEST_F(TierOrchestration, EveryAcceptedSpanIsListedUnderTheTierOfItsLayer) {
  FakeLoopbackServer lfm3;
  serve_audit(lfm3, R"({"entities":[{"text":"Projekt Falke","kind":"ORG"}]})");
  env_.ports.lfm3 = lfm3.port();
  const auto [outcome, trace] = sanitize_with_tiers_traced(
      "Mail anna@example.ch zu Projekt Falke, Seestrasse 4a, 8002 Zürich.", engine_mode(1),
      switches(true, true, true, "lfm3"), true, vault_, env_);
  ASSERT_EQ(outcome.spans.size(), 3u);
  EXPECT_EQ(trace.tier1.accepted_spans.size() + trace.tier2.accepted_spans.size() +
                trace.tier3.accepted_spans.size(),
            3u);
  for (const auto& span : outcome.spans) {
    const std::string entry = span.placeholder + " \u00B7 " + std::string(span.kind());
    const auto& list = span.layer().starts_with("T2")   ? trace.tier2.accepted_spans
                       : span.layer().starts_with("T3") ? trace.tier3.accepted_spans
                                                        : trace.tier1.accepted_spans;
    EXPECT_NE(std::find(list.begin(), list.end(), entry), list.end()) << entry;
  }
  EXPECT_EQ(trace.tier1.candidates_found, trace.tier1.accepted_spans.size());
}

// For each row of switches and mode, collecting the external spans first and finalizing them later
// must give the same text, block decision, span count and trace JSON as one sanitize call.
TEST_F(TierOrchestration, SplitFormEqualsTheSingleCall) {
  FakeLoopbackServer lfm3;
  serve_audit(
      lfm3,
      R"({"entities":[{"text":"Falke","kind":"ORG"}],"sensitive_clause":true,"reason":"NDA"})");
  env_.ports.lfm3 = lfm3.port();
  struct Row {
    const char* name;
    std::uint8_t mode;
    TierConfig tiers;
  };
  const std::vector<Row> rows = {
      {"Tier 1 only", 1, switches(true, false, false)},
      {"Tiers 1 and 2", 1, switches(true, true, false)},
      {"all tiers, audit noted", 1, switches(true, true, true, "lfm3")},
      {"all tiers, audit blocks", 2, switches(true, true, true, "lfm3")},
      {"Tier 1 off", 1, switches(false, true, true, "lfm3")},
  };
  const std::string text = "Klient Hans Muster, Projekt Falke, CH93 0076 2011 6238 5295 7";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each path gets its own fresh vault on the shared clock, so neither sees entries stored by
    // the other.
    SessionVault single_vault(clock_);
    SessionVault split_vault(clock_);
    const auto single = sanitize_with_tiers_traced(text, engine_mode(row.mode), row.tiers, true,
                                                   single_vault, env_);
    auto collected = collect_external_tier_spans_with_progress(
        text, engine_mode(row.mode), row.tiers, true, nullptr, *clock_, env_);
    const auto split = finalize_sanitize_with_precomputed(text, engine_mode(row.mode), row.tiers,
                                                          std::move(collected), split_vault,
                                                          clock_->monotonic_now());
    EXPECT_EQ(split.first.sanitized_text.view(), single.first.sanitized_text.view());
    EXPECT_EQ(split.first.blocked, single.first.blocked);
    EXPECT_EQ(split.first.block_reason, single.first.block_reason);
    EXPECT_EQ(split.first.spans.size(), single.first.spans.size());
    EXPECT_EQ(to_compact_json(nlohmann::ordered_json(split.second)),
              to_compact_json(nlohmann::ordered_json(single.second)));
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
