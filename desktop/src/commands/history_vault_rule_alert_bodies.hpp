#pragma once

#include "commands/command_bodies.hpp"
#include "state/status_builder.hpp"
#include "tiers/tier_status_probe.hpp"

namespace quivra_desktop_lib::commands {

// Fills the bodies of the history, vault, rule, status, receipt and alert commands, leaving the
// other members as they are. Bodies that return the status ask the local engines through `probe`
// (tests pass one that connects nowhere).
void install_history_vault_rule_alert_bodies(CommandBodies& bodies,
                                             TierStatusProbe probe = tiers::probe_tier_status);

}  // namespace quivra_desktop_lib::commands
