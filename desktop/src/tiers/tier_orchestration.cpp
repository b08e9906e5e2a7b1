/*
 * Runs one scrub through the external tiers and then the core engine, producing both the outcome
 * and per-tier telemetry. collect normalises the text into a wiping owner and runs Tier 2 then
 * Tier 3, each appending spans to one shared list. Tier 3 may also set a fail-closed reason.
 * finalize_sanitize_with_precomputed blocks on that reason; otherwise it feeds the spans to the
 * engine and sorts the accepted spans into per-tier lists by layer prefix.
 * sanitize_with_tiers_traced handles passthrough mode and the all-tiers-off case before
 * collecting. Collection and finalisation are also offered separately, so collection can run
 * earlier and keep its start time.
 */
#include "tiers/tier_orchestration.hpp"

#include <optional>
#include <string>
#include <vector>

#include "tiers/builtin_ner.hpp"
#include "tiers/gliner_client.hpp"
#include "tiers/loopback_socket.hpp"
#include "tiers/sidecar_pause.hpp"
#include "tiers/tier3_audit.hpp"

namespace quivra_desktop_lib::tiers {

namespace {

using quivra_core::SanitizeOutcome;
using quivra_core::vault::SessionVault;

constexpr std::string_view kShreddedReason =
    "SessionVault has been cryptographically shredded (HTTP 410 Gone)";

// A zero or negative interval gives 0 instead of wrapping around in the unsigned result.
// Sub-microsecond parts are truncated, for example 1,500 ns gives 1 µs.
std::uint64_t micros_between(std::chrono::nanoseconds from, std::chrono::nanoseconds to) {
  const auto elapsed = to - from;
  if (elapsed.count() <= 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

std::uint64_t micros_since(const quivra_core::Clock& clock, std::chrono::nanoseconds from) {
  return micros_between(from, clock.monotonic_now());
}

// elapsed and candidates default to 0 for tiers that did not run.
TierRunTelemetry telemetry(std::uint8_t tier, const char* name, bool executed, std::string status,
                           std::string detail, std::uint64_t elapsed_us = 0,
                           std::uint64_t candidates = 0) {
  TierRunTelemetry t;
  t.tier = tier;
  t.name = name;
  t.executed = executed;
  t.status = std::move(status);
  t.engine_detail = std::move(detail);
  t.elapsed_us = elapsed_us;
  t.candidates_found = candidates;
  return t;
}

SanitizeOutcome blocked_outcome(std::string reason, std::uint64_t elapsed_us) {
  SanitizeOutcome outcome;
  outcome.blocked = true;
  outcome.block_reason = std::move(reason);
  outcome.elapsed_us = elapsed_us;
  return outcome;
}

// Any other backend name gets the generic label, matching how candidates() then tries every
// server.
std::string tier3_progress_label(std::string_view backend) {
  if (backend == "lfm3") return "Scanning \u00B7 Tier 3 LFM3-1.7B MLX\u2026";
  if (backend == "gemma4") return "Scanning \u00B7 Tier 3 Gemma 4\u2026";
  if (backend == "ollama") return "Scanning \u00B7 Tier 3 Ollama\u2026";
  return "Scanning \u00B7 Tier 3 Local LLM\u2026";
}

// Tier 2: the sidecar when it answers, and always the built-in recogniser.
TierRunTelemetry run_tier2(std::string_view normalized, const TierConfig& tiers,
                           const ScanProgress& progress, const quivra_core::Clock& clock,
                           const TierEnvironment& env,
                           std::vector<quivra_core::ExternalSpan>& spans) {
  // This default is returned unchanged when Tier 2 is off, and otherwise overwritten once it runs.
  auto t = telemetry(2, kTier2Name, false, "disabled", "Disabled by user");
  if (!tiers.tier2_gliner_enabled) return t;
  if (progress) progress("tier2", "Scanning \u00B7 Tier 2 GLiNER2-PII\u2026");
  const auto started = clock.monotonic_now();
  // A paused port is not contacted at all. Its result is recorded as a kPaused miss, as if the
  // sidecar had answered.
  const bool paused = env.tier2_pause && env.tier2_pause->paused(tiers.tier2_port);
  auto sidecar =
      paused ? std::unexpected(SidecarMiss::kPaused)
             : extract_tier2_gliner_server(normalized, tiers.tier2_port, env.tier2_timeout,
                                           env.tier2_cancel.get());
  const std::size_t sidecar_count = sidecar ? sidecar->size() : 0;
  const auto miss = [&](SidecarMiss why) { return !sidecar && sidecar.error() == why; };
  // Only a timeout starts a pause, and only when the environment carries a pause record.
  // Cancelled, foreign and offline misses leave the port askable.
  if (miss(SidecarMiss::kTimedOut) && env.tier2_pause) {
    env.tier2_pause->ran_out_of_time(tiers.tier2_port);
  }
  if (sidecar) {
    for (auto& span : *sidecar) spans.push_back(std::move(span));
  }
  // The built-in recogniser runs whatever the sidecar did. Sidecar spans come first in the shared
  // list.
  auto builtin = extract_tier2_builtin_ner(normalized);
  const std::size_t builtin_count = builtin.size();
  for (auto& span : builtin) spans.push_back(std::move(span));
  t.executed = true;
  t.status = "ran";
  // The elapsed time covers both the sidecar exchange (or its skip) and the built-in pass. The
  // count sums both, for example 3 sidecar spans and 2 built-in spans give 5.
  t.elapsed_us = micros_since(clock, started);
  t.candidates_found = sidecar_count + builtin_count;
  const std::string port = std::to_string(tiers.tier2_port);
  if (sidecar) {
    t.engine_detail = "GLiNER2-PII (127.0.0.1:" + port + ") + Multilingual NER";
  } else if (miss(SidecarMiss::kCancelled)) {
    t.engine_detail = "Built-In Multilingual NER (GLiNER2 :" + port + " not awaited)";
    t.note =
        "A newer clipboard copy arrived while GLiNER2-PII was still answering \u2014 this copy "
        "was scrubbed with the lightweight built-in NER only.";
  } else if (miss(SidecarMiss::kPaused)) {
    t.engine_detail = "Built-In Multilingual NER (GLiNER2 :" + port + " paused)";
    t.note =
        "GLiNER2-PII did not answer in time on a recent request, so it is not asked for " +
        std::to_string(kSidecarPause.count()) +
        " s \u2014 this text was scrubbed with the lightweight built-in NER only.";
  } else if (miss(SidecarMiss::kForeignOwner)) {
    t.engine_detail = "Built-In Multilingual NER (" + held_by_another_user(tiers.tier2_port) + ")";
    t.note = "127.0.0.1:" + port +
             " is held by another user's program, so no text was sent to it \u2014 using "
             "lightweight built-in NER fallback.";
  } else {
    t.engine_detail = "Built-In Multilingual NER (GLiNER2 :" + port + " offline)";
    t.note =
        "GLiNER2-PII neural model is not running \u2014 using lightweight built-in NER fallback. "
        "Open Engines to install or start GLiNER2-PII.";
  }
  return t;
}

// Tier 3: the local language-model audit.
TierRunTelemetry run_tier3(std::string_view normalized, const quivra_core::EngineConfig& engine,
                           const TierConfig& tiers, bool allow_tier3, const ScanProgress& progress,
                           const quivra_core::Clock& clock, const TierEnvironment& env,
                           std::vector<quivra_core::ExternalSpan>& spans,
                           std::optional<std::string>& fail_closed_reason) {
  // This check comes before the disabled check. An enabled Tier 3 on a caller that disallows it
  // reads "skipped_hot_loop", while a disabled one reads "disabled" on any caller.
  if (tiers.tier3_llm_enabled && !allow_tier3) {
    return telemetry(
        3, kTier3Name, false, "skipped_hot_loop",
        "Skipped on hot background watcher (runs on Workbench / " + env.scrub_shortcut + ")");
  }
  auto t = telemetry(3, kTier3Name, false, "disabled", "Disabled by user");
  if (!tiers.tier3_llm_enabled) return t;
  if (progress) progress("tier3", tier3_progress_label(tiers.tier3_backend));
  const auto started = clock.monotonic_now();
  Tier3Result result =
      run_tier3_local_llm(normalized, tiers.tier3_backend, tiers.tier3_ollama_model, env.ports);
  t.elapsed_us = micros_since(clock, started);
  // With no model, either no server answered as ours or the text was never sent. A foreign holder
  // is named when one was seen.
  if (!result.model) {
    t.status = "offline";
    t.engine_detail = result.foreign_port
                          ? "No local LLM (" + held_by_another_user(*result.foreign_port) + ")"
                          : "No local LLM reachable for '" + tiers.tier3_backend + "' on 127.0.0.1";
    return t;
  }
  t.engine_detail = *result.model + " @ 127.0.0.1";
  // A server was chosen but the exchange or its answer failed, so the tier reports offline with
  // the model named.
  if (!result.audited) {
    // A model answered the probe but the text was never audited: not a run.
    t.status = "offline";
    t.note = "Local LLM request failed (text not audited)";
    return t;
  }
  t.executed = true;
  t.status = "ran";
  t.candidates_found = result.spans.size();
  // A sensitive clause is always noted. Only engine mode 2 turns it into a fail-closed reason,
  // which blocks the whole scrub at finalisation.
  if (result.sensitive_clause) {
    t.note = result.reason.value_or("Implicit confidentiality risk flagged by local LLM");
    if (engine.mode == 2) {
      fail_closed_reason =
          "Tier-3 Local LLM Fail-Closed (" + *result.model +
          "): " + result.reason.value_or("Implicit sensitive confidentiality risk detected.");
    }
  }
  // Spans are appended even when a fail-closed reason was set. Finalisation then blocks before
  // using them.
  for (auto& span : result.spans) spans.push_back(std::move(span));
  return t;
}

PrecomputedExternalSpans collect(std::string_view text, const quivra_core::EngineConfig& engine,
                                 const TierConfig& tiers, bool allow_tier3,
                                 const ScanProgress& progress, const quivra_core::Clock& clock,
                                 const TierEnvironment& env) {
  PrecomputedExternalSpans collected;
  {
    // The normalised copy is a wiping owner: it lives only while the tiers read it.
    const auto normalized = quivra_core::strip_and_normalize_text(text);
    collected.tier2 =
        run_tier2(normalized.text.view(), tiers, progress, clock, env, collected.spans);
    collected.tier3 = run_tier3(normalized.text.view(), engine, tiers, allow_tier3, progress, clock,
                                env, collected.spans, collected.fail_closed_reason);
  }
  // Tier 1 actually runs later, in finalize_sanitize_with_precomputed. This report only marks that
  // collection is done.
  if (progress) progress("tier1", "Finalizing \u00B7 Tier 1 Prime Core\u2026");
  return collected;
}

}  // namespace

std::pair<SanitizeOutcome, TierExecutionTrace> sanitize_with_tiers_traced(
    std::string_view text, const quivra_core::EngineConfig& engine, const TierConfig& tiers,
    bool allow_tier3, SessionVault& vault, const TierEnvironment& env) {
  const auto& clock = vault.clock();
  const auto started = clock.monotonic_now();

  // Passthrough sends no spans to the engine and runs neither external tier. Tier 1's elapsed time
  // equals the total.
  if (engine.mode == 0) {
    auto outcome = quivra_core::sanitize_with_external_spans(text, engine, vault, {});
    TierExecutionTrace trace;
    trace.total_elapsed_us = micros_since(clock, started);
    trace.tier1 =
        telemetry(1, kTier1Name, true, "ran", "Passthrough (0 ms bypass)", trace.total_elapsed_us);
    trace.tier2 = telemetry(2, kTier2Name, false, "disabled", "Bypassed under Passthrough mode");
    trace.tier3 = telemetry(3, kTier3Name, false, "disabled", "Bypassed under Passthrough mode");
    return {std::move(outcome), std::move(trace)};
  }

  // With every tier off, the engine is not run. Only the vault's TTL is checked: a shredded vault
  // blocks with the 410 reason, otherwise the text comes back unchanged.
  if (!tiers.tier1_prime_enabled && !tiers.tier2_gliner_enabled && !tiers.tier3_llm_enabled) {
    const auto elapsed = micros_since(clock, started);
    const bool shredded = vault.check_ttl_and_shred();
    SanitizeOutcome outcome;
    if (shredded) {
      outcome = blocked_outcome(std::string(kShreddedReason), elapsed);
    } else {
      outcome.sanitized_text = quivra_core::SecretString(text);
      outcome.elapsed_us = elapsed;
    }
    const std::string detail = shredded ? "Disabled by user" : "Disabled by user (All tiers OFF)";
    TierExecutionTrace trace;
    trace.total_elapsed_us = elapsed;
    trace.tier1 = telemetry(1, kTier1Name, false, "disabled", detail);
    trace.tier2 = telemetry(2, kTier2Name, false, "disabled", detail);
    trace.tier3 = telemetry(3, kTier3Name, false, "disabled", detail);
    return {std::move(outcome), std::move(trace)};
  }

  // No progress callback is passed on this path. Timing continues from started, taken above.
  auto collected = collect(text, engine, tiers, allow_tier3, nullptr, clock, env);
  return finalize_sanitize_with_precomputed(text, engine, tiers, std::move(collected), vault,
                                            started);
}

SanitizeOutcome sanitize_with_tiers(std::string_view text, const quivra_core::EngineConfig& engine,
                                    const TierConfig& tiers, bool allow_tier3, SessionVault& vault,
                                    const TierEnvironment& env) {
  return sanitize_with_tiers_traced(text, engine, tiers, allow_tier3, vault, env).first;
}

PrecomputedExternalSpans collect_external_tier_spans_with_progress(
    std::string_view text, const quivra_core::EngineConfig& engine, const TierConfig& tiers,
    bool allow_tier3, ScanProgress progress, const quivra_core::Clock& clock,
    const TierEnvironment& env) {
  return collect(text, engine, tiers, allow_tier3, progress, clock, env);
}

std::pair<SanitizeOutcome, TierExecutionTrace> finalize_sanitize_with_precomputed(
    std::string_view text, const quivra_core::EngineConfig& engine, const TierConfig& tiers,
    PrecomputedExternalSpans collected, SessionVault& vault, std::chrono::nanoseconds started) {
  const auto& clock = vault.clock();
  TierExecutionTrace trace;
  trace.tier2 = std::move(collected.tier2);
  trace.tier3 = std::move(collected.tier3);

  // A fail-closed reason blocks before the engine runs. Tier 1 is reported as ran, with no elapsed
  // time or candidates.
  if (collected.fail_closed_reason) {
    const auto total = micros_since(clock, started);
    trace.total_elapsed_us = total;
    trace.tier1 = telemetry(1, kTier1Name, true, "ran", "quivra-core L1\u2013L7");
    return {blocked_outcome(*collected.fail_closed_reason, total), std::move(trace)};
  }

  quivra_core::EngineConfig config = engine;
  // Turning Tier 1 off only turns off its detectors. The engine still runs with the vault and
  // statute guard over the external spans.
  config.tier1_detectors = tiers.tier1_prime_enabled;
  const auto engine_started = clock.monotonic_now();
  auto outcome = quivra_core::sanitize_with_external_spans(text, config, vault, collected.spans);
  const auto engine_us = micros_since(clock, engine_started);
  // total runs from started, which may be a prefetch's earlier start. engine_us covers only the
  // engine call.
  const auto total = micros_since(clock, started);
  outcome.elapsed_us = total;

  std::vector<std::string> tier1_list;
  for (const auto& span : outcome.spans) {
    std::string entry = span.placeholder + " \u00B7 " + std::string(span.kind());
    const std::string_view layer = span.layer();
    // Accepted spans are sorted by layer prefix: "T2…" into Tier 2, "T3…" into Tier 3, and
    // anything else into Tier 1.
    if (layer.size() >= 2 && layer.starts_with("T2")) {
      trace.tier2.accepted_spans.push_back(std::move(entry));
    } else if (layer.size() >= 2 && layer.starts_with("T3")) {
      trace.tier3.accepted_spans.push_back(std::move(entry));
    } else {
      tier1_list.push_back(std::move(entry));
    }
  }

  if (tiers.tier1_prime_enabled) {
    trace.tier1 =
        telemetry(1, kTier1Name, true, "ran",
                  "quivra-core L1\u2013L7 (" + std::to_string(outcome.kept_statutes.size()) +
                      " statute(s) preserved)",
                  engine_us, tier1_list.size());
    trace.tier1.accepted_spans = std::move(tier1_list);
    // An engine block reason is surfaced as Tier 1's note, alongside the blocked outcome.
    if (outcome.blocked) trace.tier1.note = outcome.block_reason;
  } else {
    trace.tier1 = telemetry(1, kTier1Name, false, "disabled",
                            "Disabled by user (vault & statute guard active for T2/T3)");
  }
  trace.total_elapsed_us = total;
  return {std::move(outcome), std::move(trace)};
}

}  // namespace quivra_desktop_lib::tiers
