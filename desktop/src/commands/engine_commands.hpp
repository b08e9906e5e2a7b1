#pragma once

#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "commands/command_bodies.hpp"
#include "state/status_builder.hpp"

// The tier probe and the local engine commands. The engine commands take only the engine
// manager's own lock, never the state lock, and reply the manager's snapshot or its error text
// unchanged. Each finds the manager registered with the handle (error
// kEngineManagerNotRegisteredMessage when there is none).
namespace quivra_desktop_lib::commands {

inline constexpr std::string_view kEngineManagerNotRegisteredMessage =
    "Local engine manager is not available.";

// Copies the tier settings under the state lock and runs `probe` on the copy with the lock
// released. Servers that do not answer are reported offline; never fails except when no state is
// registered. Reply: `TierRuntimeStatus`. A worker thread only.
[[nodiscard]] CommandResult probe_tier_engines(const AppHandle& app, const TierStatusProbe& probe);

// Reply: `LocalEnginesOverview`, refreshed from disk and the ports. A worker thread only.
[[nodiscard]] CommandResult get_local_engines_status(const AppHandle& app);

// Accepts a one-click install (or, for the Ollama model, a pull) and returns at once; an engine
// already installing or starting starts no second job. Error: "Unknown local engine id: {id}".
[[nodiscard]] CommandResult install_and_start_engine(const AppHandle& app, std::string engine_id);

// Starts an installed sidecar offline; one without its ready marker is installed instead. Error:
// "Only Quivra-managed sidecars support offline Start." for the Ollama model and unknown ids.
[[nodiscard]] CommandResult start_local_engine(const AppHandle& app, std::string engine_id);

// Stops the engine's process if this application started it; a server started by someone else
// keeps running. Stop and uninstall run where synchronous commands run (the UI loop) and may hold
// it for the stop's grace period of up to 2 seconds.
[[nodiscard]] CommandResult stop_local_engine(const AppHandle& app, std::string engine_id);

// Stops the engine, then removes a sidecar's directory; the Ollama model is left in Ollama.
// Error: "Failed to remove {directory}: {system text}", the engine then reported stopped.
[[nodiscard]] CommandResult uninstall_local_engine(const AppHandle& app, std::string engine_id);

// Fills the members of the commands above; the probe is the real one unless a test gives its own.
void install_engine_bodies(CommandBodies& bodies, TierStatusProbe probe = tiers::probe_tier_status);

}  // namespace quivra_desktop_lib::commands
