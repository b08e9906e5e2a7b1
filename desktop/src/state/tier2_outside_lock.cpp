#include "state/tier2_outside_lock.hpp"

#include <memory>

namespace quivra_desktop_lib::state {

std::expected<std::optional<tiers::Tier2Prefetch>, ShreddedMeanwhile> tier2_outside_lock(
    std::optional<DesktopState::Guard>& guard, const Relock& relock, std::string_view text,
    const quivra_core::EngineConfig& engine, const tiers::TierConfig& tiers,
    const tiers::TierEnvironment& env) {
  if (!tiers::tier2_may_wait(engine.mode, tiers)) return std::nullopt;
  const std::uint64_t generation = (*guard)->shred_generation;
  // Held past the unlock: the vault may be replaced meanwhile.
  const std::shared_ptr<const quivra_core::Clock> clock = (*guard)->vault.clock_ptr();
  guard.reset();
  tiers::Tier2Prefetch prefetch = tiers::prefetch_tier2(text, engine, tiers, *clock, env);
  guard.emplace(relock());
  // A repaired fault shreds too, so it also lands here.
  if ((*guard)->shred_generation != generation) return std::unexpected(ShreddedMeanwhile{});
  return prefetch;
}

}  // namespace quivra_desktop_lib::state
