#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app_handle.hpp"
#include "commands/command_bodies.hpp"
#include "commands/input_records.hpp"
#include "state/inner_state.hpp"
#include "state/status_builder.hpp"

namespace quivra_desktop_lib::commands {

// Bounds of the texts the settings keep.
inline constexpr std::size_t kModelNameMaxScalars = 128;
inline constexpr std::size_t kGazetteerTermMaxScalars = 128;
inline constexpr std::size_t kGazetteerMaxTerms = 256;
// Ports below this one are dropped: they belong to system services.
inline constexpr std::uint16_t kLowestTier2Port = 1024;

// "{mode label} · Shield {armed|paused} · {policy label}" from the state's current settings.
[[nodiscard]] std::string settings_summary(const state::InnerState& state);

// Applies every given field of `settings` in one lock section, after normalising it: the policy
// spelling is parsed first (an unknown one is the reply, "Unsupported policy mode: '…'", and
// nothing at all changes); a backend outside "auto", "lfm3", "gemma4", "ollama" (after trimming
// and ASCII lower-casing), a blank or overlong model name, a port below 1024 and blank gazetteer
// terms are trimmed, cut or dropped without a message. An alert patch, even an empty one, is
// merged, bounded and written to the alert settings file (whose failures are ignored). The
// status sentence is rewritten from the result. Reply: the `DesktopStatus` built afterwards with
// `probe` run outside the lock. A worker thread only.
[[nodiscard]] CommandResult set_shield_settings(const AppHandle& app, ShieldSettingsInput settings,
                                                const TierStatusProbe& probe);

// Fills `set_shield_settings`; its status reply runs `probe` (the real one unless a test gives
// its own).
void install_settings_bodies(CommandBodies& bodies,
                             TierStatusProbe probe = tiers::probe_tier_status);

}  // namespace quivra_desktop_lib::commands
