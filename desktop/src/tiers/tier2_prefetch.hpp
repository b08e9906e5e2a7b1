#pragma once

#include <chrono>
#include <string_view>

#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"
#include "tiers/tier_environment.hpp"
#include "tiers/tier_records.hpp"

// A scrub without Tier 3 whose Tier 2 findings were collected earlier, away from the state lock.
namespace quivra_desktop_lib::tiers {

// Tier 2's findings for one text, and when their collection began (the vault clock's monotonic
// reading), so the scrub's time still counts the sidecar's.
struct Tier2Prefetch {
  PrecomputedExternalSpans collected;
  std::chrono::nanoseconds started{0};
};

// Whether a scrub in engine mode `mode` with `tiers` can wait on the sidecar, and so is worth
// running Tier 2 before the lock is taken.
[[nodiscard]] bool tier2_may_wait(std::uint8_t mode, const TierConfig& tiers) noexcept;

// Tier 2 for `text` without Tier 3 and without progress reports. Touches no shared state.
[[nodiscard]] Tier2Prefetch prefetch_tier2(std::string_view text,
                                           const quivra_core::EngineConfig& engine,
                                           const TierConfig& tiers, const quivra_core::Clock& clock,
                                           const TierEnvironment& env);

// The scrub of `text` on `vault` without Tier 3: finishes `prefetch` when there is one (its
// findings are moved out), otherwise runs every tier now.
[[nodiscard]] quivra_core::SanitizeOutcome scrub_without_tier3(
    std::string_view text, const quivra_core::EngineConfig& engine, const TierConfig& tiers,
    Tier2Prefetch* prefetch, quivra_core::vault::SessionVault& vault, const TierEnvironment& env);

}  // namespace quivra_desktop_lib::tiers
