#pragma once

#include <string_view>

#include "app_handle.hpp"
#include "commands/command_bodies.hpp"
#include "state/status_builder.hpp"

namespace quivra_desktop_lib::commands {

inline constexpr std::string_view kVaultShreddedSummary =
    "RAM SessionVault, Clipboard History & owned OS clipboard zeroized (HTTP 410 Gone)";
inline constexpr std::string_view kVaultResetSummary =
    "Fresh ephemeral in-RAM SessionVault allocated";

// The commands on the session vault. None emits an event.

// Takes our own item off the clipboard (if still there), crypto-shreds the vault and wipes the
// history; with the lock released, asks the shell to give up a page's PRIMARY selection. The vault
// stays shredded until `reset_vault`: scrubs are blocked, rehydrations and history copies refused.
// Reply: the status, built with the lock released. A worker thread only.
[[nodiscard]] CommandResult shred_vault(const AppHandle& app, const TierStatusProbe& probe);

// The same wipe, then a fresh empty vault on the application's clock (placeholders numbered from 1
// again, a new lifetime). Reply: the status. A worker thread only.
[[nodiscard]] CommandResult reset_vault(const AppHandle& app, const TierStatusProbe& probe);

// The live vault entries without their values; empty for a shredded or expired vault, which this
// does not shred.
[[nodiscard]] CommandResult list_vault_metadata(const AppHandle& app);

}  // namespace quivra_desktop_lib::commands
