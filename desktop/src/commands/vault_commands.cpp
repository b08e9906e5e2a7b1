/*
 * Carries out the session-vault commands. Each one looks up the registered shared state, returns
 * its error when there is none, and does its work under that state's lock. Both wipes release the
 * owned clipboard, shred RAM and record a summary while locked. They then drop the lock before
 * releasing the primary selection and building the status reply.
 */
#include "commands/vault_commands.hpp"

#include "commands/state_access.hpp"
#include "state/owned_clipboard_release.hpp"

namespace quivra_desktop_lib::commands {

namespace {

// Everything both wipes share, under the lock.
void wipe_vault_and_history(const AppHandle& app, state::InnerState& inner) {
  // This helper does not lock anything itself; callers pass the inner state of a guard they
  // already hold.
  state::release_owned_clipboard(inner, app.platform());
  inner.shred_all_ram();
}

}  // namespace

CommandResult shred_vault(const AppHandle& app, const TierStatusProbe& probe) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  {
    // The guard lives only inside this block, so the shell call and `status_reply` below run with
    // the lock released.
    const auto guard = lock_state(**shared);
    wipe_vault_and_history(app, *guard);
    guard->last_event_summary = kVaultShreddedSummary;
  }
  // Text selected in a page would still paste with a middle click.
  app.shell().release_primary_selection();
  return status_reply(app, probe);
}

CommandResult reset_vault(const AppHandle& app, const TierStatusProbe& probe) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  {
    const auto guard = lock_state(**shared);
    wipe_vault_and_history(app, *guard);
    // Replaces the shredded vault after the wipe, while the same lock is still held, so no reader
    // sees the gap.
    guard->vault = quivra_core::vault::SessionVault(app.clock_ptr());
    guard->last_event_summary = kVaultResetSummary;
  }
  app.shell().release_primary_selection();
  return status_reply(app, probe);
}

CommandResult list_vault_metadata(const AppHandle& app) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  // The guard is held while the metadata is converted to JSON, so the reply is a single consistent
  // snapshot.
  const auto guard = lock_state(**shared);
  return nlohmann::ordered_json(guard->vault_metadata());
}

}  // namespace quivra_desktop_lib::commands
