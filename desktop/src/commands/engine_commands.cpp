#include "commands/engine_commands.hpp"

#include <memory>
#include <string>
#include <utility>

#include "state/desktop_state.hpp"
#include "tiers/tier_environment.hpp"

namespace quivra_desktop_lib::commands {

CommandResult probe_tier_engines(const AppHandle& app, const TierStatusProbe& probe) {
  const std::shared_ptr<state::DesktopState> shared = app.state<state::DesktopState>();
  if (!shared) return std::unexpected(std::string(kStateNotRegisteredMessage));
  tiers::TierConfig config;
  {
    const auto guard = lock_state(*shared);
    config = guard->tiers;
  }
  return nlohmann::ordered_json(probe(config, tiers::tier_environment(app)));
}

void install_engine_bodies(CommandBodies& bodies, TierStatusProbe probe) {
  bodies.probe_tier_engines = [probe = std::move(probe)](const AppHandle& app) {
    return probe_tier_engines(app, probe);
  };
}

}  // namespace quivra_desktop_lib::commands
