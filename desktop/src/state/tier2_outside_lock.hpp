#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "quivra_core/engine.hpp"
#include "state/desktop_state.hpp"
#include "tiers/tier2_prefetch.hpp"
#include "tiers/tier_environment.hpp"
#include "tiers/tier_records.hpp"

// Tier 2 for the scrubs of the clipboard watcher and the companion socket, which otherwise run
// under the state lock: the sidecar may take seconds to answer, and nobody else may wait for it.
namespace quivra_desktop_lib::state {

// The state was shredded while Tier 2 ran: whatever the caller planned on the old vault is stale.
struct ShreddedMeanwhile {
  friend bool operator==(ShreddedMeanwhile, ShreddedMeanwhile) = default;
};

// Takes the state lock again, repairing a fault as the caller's own locking does.
using Relock = std::function<DesktopState::Guard()>;

// Called with `guard` held. When Tier 2 may wait on the sidecar (`tier2_may_wait`), releases the
// lock, collects Tier 2's findings for `text` (timed on the vault's clock) and locks again through
// `relock`; otherwise returns nothing and the scrub runs whole under the lock. Error when
// `shred_generation` moved meanwhile. `guard` is held on return in every case.
[[nodiscard]] std::expected<std::optional<tiers::Tier2Prefetch>, ShreddedMeanwhile>
tier2_outside_lock(std::optional<DesktopState::Guard>& guard, const Relock& relock,
                   std::string_view text, const quivra_core::EngineConfig& engine,
                   const tiers::TierConfig& tiers, const tiers::TierEnvironment& env);

}  // namespace quivra_desktop_lib::state
