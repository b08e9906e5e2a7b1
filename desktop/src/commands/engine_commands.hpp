#pragma once

#include "app_handle.hpp"
#include "commands/command_bodies.hpp"
#include "state/status_builder.hpp"

// The tier probe and the local engine commands. The engine commands take only the engine
// manager's own lock, never the state lock.
namespace quivra_desktop_lib::commands {

// Copies the tier settings under the state lock and runs `probe` on the copy with the lock
// released. Servers that do not answer are reported offline; never fails except when no state is
// registered. Reply: `TierRuntimeStatus`. A worker thread only.
[[nodiscard]] CommandResult probe_tier_engines(const AppHandle& app, const TierStatusProbe& probe);

// Fills the members of the commands above; the probe is the real one unless a test gives its own.
void install_engine_bodies(CommandBodies& bodies, TierStatusProbe probe = tiers::probe_tier_status);

}  // namespace quivra_desktop_lib::commands
