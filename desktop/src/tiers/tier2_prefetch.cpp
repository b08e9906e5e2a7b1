/*
 * Lets a caller run Tier 2 ahead of time and finish the scrub later. tier2_may_wait says whether
 * that is worthwhile. prefetch_tier2 records the start time and collects Tier 2 findings without
 * Tier 3 or progress reports. scrub_without_tier3 then either finalises those findings or, with no
 * prefetch, runs the whole scrub at once.
 */
#include "tiers/tier2_prefetch.hpp"

#include <utility>

#include "tiers/tier_orchestration.hpp"

namespace quivra_desktop_lib::tiers {

bool tier2_may_wait(std::uint8_t mode, const TierConfig& tiers) noexcept {
  // Passthrough asks no tier.
  return mode != 0 && tiers.tier2_gliner_enabled;
}

Tier2Prefetch prefetch_tier2(std::string_view text, const quivra_core::EngineConfig& engine,
                             const TierConfig& tiers, const quivra_core::Clock& clock,
                             const TierEnvironment& env) {
  Tier2Prefetch prefetch;
  prefetch.started = clock.monotonic_now();
  prefetch.collected =
      collect_external_tier_spans_with_progress(text, engine, tiers, false, nullptr, clock, env);
  return prefetch;
}

quivra_core::SanitizeOutcome scrub_without_tier3(std::string_view text,
                                                 const quivra_core::EngineConfig& engine,
                                                 const TierConfig& tiers, Tier2Prefetch* prefetch,
                                                 quivra_core::vault::SessionVault& vault,
                                                 const TierEnvironment& env) {
  // With no prefetch, the scrub is timed from now and asks the sidecar itself.
  if (prefetch == nullptr)
    return sanitize_with_tiers_traced(text, engine, tiers, false, vault, env).first;
  // Passing the prefetch's start time makes the reported elapsed time include the earlier sidecar
  // wait. collected is moved out, so the same prefetch must not be finished twice.
  return finalize_sanitize_with_precomputed(text, engine, tiers, std::move(prefetch->collected),
                                            vault, prefetch->started)
      .first;
}

}  // namespace quivra_desktop_lib::tiers
