#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "state/desktop_state.hpp"
#include "state/desktop_status.hpp"
#include "tiers/tier_records.hpp"
#include "tiers/tier_status_probe.hpp"

namespace quivra_desktop_lib {

// Which local engines answer for the given settings. Runs without any application lock and may
// take a few hundred milliseconds.
using TierStatusProbe = std::function<tiers::TierRuntimeStatus(const tiers::TierConfig&,
                                                               const tiers::TierEnvironment&)>;

inline constexpr std::string_view kStateNotRegisteredMessage = "Desktop state is not available.";

// The status snapshot. Locks `shared` to copy the tier settings, runs `probe` (non-empty) on that
// copy with the lock released (the real probe unless a test passes its own), asks the platform for the display texts, the companion application
// and the front application, then locks again to copy the rest. Settings changed while the probe
// ran show in the record; `tier_status` answers the copy that was probed. An expired vault is
// reported as shredded but not shredded. Must not be called with the state lock held (it would
// deadlock). Any thread except the UI loop's.
[[nodiscard]] state::DesktopStatus build_status_lock_free(const AppHandle& app,
                                                          state::DesktopState& shared,
                                                          const TierStatusProbe& probe =
                                                              tiers::probe_tier_status);

// The same on the state registered with `app`. Error: kStateNotRegisteredMessage when none is.
[[nodiscard]] std::expected<state::DesktopStatus, std::string> build_status_lock_free(
    const AppHandle& app, const TierStatusProbe& probe = tiers::probe_tier_status);

}  // namespace quivra_desktop_lib
