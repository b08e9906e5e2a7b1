/*
 * Command bodies for the tier probe and the local engines. Each engine command looks up the
 * LocalEngineManager registered with the handle, calls one manager operation, and turns the
 * returned overview snapshot into JSON or the manager's error text into the error reply.
 * install_engine_bodies stores these functions in CommandBodies and binds the given tier probe
 * into the probe body.
 */
#include "commands/engine_commands.hpp"

#include <memory>
#include <utility>

#include "engines/local_engine_manager.hpp"
#include "state/desktop_state.hpp"
#include "tiers/tier_environment.hpp"

namespace quivra_desktop_lib::commands {

namespace {

using engines::LocalEngineManager;
using engines::LocalEnginesOverview;

// The error reply every engine command gives when the handle has no LocalEngineManager registered.
CommandResult missing_manager() {
  return std::unexpected(std::string(kEngineManagerNotRegisteredMessage));
}

// A manager failure is passed through as the error text unchanged; a success becomes the
// overview's JSON.
CommandResult reply_of(std::expected<LocalEnginesOverview, std::string> overview) {
  if (!overview) return std::unexpected(std::move(overview.error()));
  return engines::to_json(*overview);
}

}  // namespace

CommandResult probe_tier_engines(const AppHandle& app, const TierStatusProbe& probe) {
  const std::shared_ptr<state::DesktopState> shared = app.state<state::DesktopState>();
  if (!shared) return std::unexpected(std::string(kStateNotRegisteredMessage));
  // The settings are copied in an inner scope, so the guard is released before the probe runs on
  // the copy and waits on the servers.
  tiers::TierConfig config;
  {
    const auto guard = lock_state(*shared);
    config = guard->tiers;
  }
  // The probe's result converts straight to JSON; this path has no error reply of its own.
  return nlohmann::ordered_json(probe(config, tiers::tier_environment(app)));
}

CommandResult get_local_engines_status(const AppHandle& app) {
  const auto manager = app.state<LocalEngineManager>();
  if (!manager) return missing_manager();
  return engines::to_json(manager->overview());
}

CommandResult install_and_start_engine(const AppHandle& app, std::string engine_id) {
  const auto manager = app.state<LocalEngineManager>();
  if (!manager) return missing_manager();
  return reply_of(manager->install_and_start(std::move(engine_id), app));
}

CommandResult start_local_engine(const AppHandle& app, std::string engine_id) {
  const auto manager = app.state<LocalEngineManager>();
  if (!manager) return missing_manager();
  return reply_of(manager->start_installed(std::move(engine_id), app));
}

CommandResult stop_local_engine(const AppHandle& app, std::string engine_id) {
  const auto manager = app.state<LocalEngineManager>();
  if (!manager) return missing_manager();
  // stop_engine yields an overview directly rather than an expected value, so apart from a missing
  // manager, stop never replies an error.
  return engines::to_json(manager->stop_engine(engine_id, app));
}

CommandResult uninstall_local_engine(const AppHandle& app, std::string engine_id) {
  const auto manager = app.state<LocalEngineManager>();
  if (!manager) return missing_manager();
  return reply_of(manager->uninstall_engine(engine_id, app));
}

void install_engine_bodies(CommandBodies& bodies, TierStatusProbe probe) {
  // The probe is moved into the closure, so every call of this body uses the probe given here; the
  // other bodies need no binding and are stored as plain function pointers.
  bodies.probe_tier_engines = [probe = std::move(probe)](const AppHandle& app) {
    return probe_tier_engines(app, probe);
  };
  bodies.get_local_engines_status = &get_local_engines_status;
  bodies.install_and_start_engine = &install_and_start_engine;
  bodies.start_local_engine = &start_local_engine;
  bodies.stop_local_engine = &stop_local_engine;
  bodies.uninstall_local_engine = &uninstall_local_engine;
}

}  // namespace quivra_desktop_lib::commands
