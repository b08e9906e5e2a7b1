/*
 * Shared helpers for the command bodies. registered_state turns a missing state into the standard
 * error text. status_reply turns the lock-free status build into an ordered JSON reply.
 */
#include "commands/state_access.hpp"

namespace quivra_desktop_lib::commands {

std::expected<std::shared_ptr<state::DesktopState>, std::string> registered_state(
    const AppHandle& app) {
  auto shared = app.state<state::DesktopState>();
  if (!shared) return std::unexpected(std::string(kStateNotRegisteredMessage));
  return shared;
}

CommandResult status_reply(const AppHandle& app, const TierStatusProbe& probe) {
  auto status = build_status_lock_free(app, probe);
  if (!status) return std::unexpected(std::move(status.error()));
  return nlohmann::ordered_json(*status);
}

}  // namespace quivra_desktop_lib::commands
