#pragma once

#include <chrono>
#include <string_view>
#include <utility>

#include "quivra_core/clock.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"
#include "scan_progress.hpp"
#include "tiers/tier_environment.hpp"
#include "tiers/tier_records.hpp"

// Every scrub of the user's text runs here: Tier 2 (the named-entity sidecar and the built-in
// recogniser), Tier 3 (the local language-model audit), then Tier 1 (the engine, which receives
// the Tier 2 and Tier 3 findings), with a trace of what each tier did.
namespace quivra_desktop_lib::tiers {

// One scrub in one call. The caller holds the state lock (the vault is used throughout), so the
// loopback calls of Tiers 2 and 3 run under it. Passthrough (mode 0) returns the engine's
// passthrough; with all three tiers off the text comes back unchanged (blocked only when the
// vault is shredded) without the engine. Times come from the vault's clock. Never fails: every
// refusal is in the outcome.
[[nodiscard]] std::pair<quivra_core::SanitizeOutcome, TierExecutionTrace>
sanitize_with_tiers_traced(std::string_view text, const quivra_core::EngineConfig& engine,
                           const TierConfig& tiers, bool allow_tier3,
                           quivra_core::vault::SessionVault& vault, const TierEnvironment& env);

// `sanitize_with_tiers_traced` without the trace.
[[nodiscard]] quivra_core::SanitizeOutcome sanitize_with_tiers(
    std::string_view text, const quivra_core::EngineConfig& engine, const TierConfig& tiers,
    bool allow_tier3, quivra_core::vault::SessionVault& vault, const TierEnvironment& env);

// The unlocked half of a split scrub: runs Tiers 2 and 3 on copies of the settings, reporting
// progress ("tier2", "tier3", then always "tier1") on the calling thread before each tier's timer
// starts. Touches no shared state. `progress` is released on return. Has no passthrough or
// all-off branch: callers use the single call for those.
[[nodiscard]] PrecomputedExternalSpans collect_external_tier_spans_with_progress(
    std::string_view text, const quivra_core::EngineConfig& engine, const TierConfig& tiers,
    bool allow_tier3, ScanProgress progress, const quivra_core::Clock& clock,
    const TierEnvironment& env);

// The locked half: runs the engine on `text` (the same raw input) with the collected findings,
// unless the collection set a fail-closed reason, and assembles the trace. `started` is the
// vault clock's monotonic reading when the caller began the scrub. The caller holds the lock.
[[nodiscard]] std::pair<quivra_core::SanitizeOutcome, TierExecutionTrace>
finalize_sanitize_with_precomputed(std::string_view text, const quivra_core::EngineConfig& engine,
                                   const TierConfig& tiers, PrecomputedExternalSpans collected,
                                   quivra_core::vault::SessionVault& vault,
                                   std::chrono::nanoseconds started);

}  // namespace quivra_desktop_lib::tiers
