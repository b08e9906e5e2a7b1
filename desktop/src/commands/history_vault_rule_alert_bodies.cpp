/*
 * Fills the CommandBodies members for the history, vault, rule, status, receipt and alert
 * commands. Bodies that need the tier probe are wrapped by with_status around one shared probe.
 * Bodies taking a string or record argument are small lambdas that forward it to the command
 * function. The rest are stored as plain function pointers.
 */
#include "commands/history_vault_rule_alert_bodies.hpp"

#include <memory>
#include <utility>

#include "commands/alert_commands.hpp"
#include "commands/history_commands.hpp"
#include "commands/rule_status_receipt_commands.hpp"
#include "commands/vault_commands.hpp"

namespace quivra_desktop_lib::commands {

void install_history_vault_rule_alert_bodies(CommandBodies& bodies, TierStatusProbe probe) {
  // One probe shared by the four bodies that build the status.
  const auto shared_probe = std::make_shared<const TierStatusProbe>(std::move(probe));
  // Turns a function of (app, probe) into a body of app alone; for example,
  // bodies.shred_vault(app) calls shred_vault(app, *shared_probe).
  const auto with_status =
      [shared_probe](CommandResult (*body)(const AppHandle&, const TierStatusProbe&)) {
        return [shared_probe, body](const AppHandle& app) { return body(app, *shared_probe); };
      };

  bodies.get_desktop_status = with_status(&get_desktop_status);
  bodies.list_clipboard_history = &list_clipboard_history;
  // The body receives the id by value and passes it on by reference, so the string lives for the
  // whole call.
  bodies.copy_history_entry = [](const AppHandle& app, std::string id, bool use_safe_twin) {
    return copy_history_entry(app, id, use_safe_twin);
  };
  bodies.toggle_pin_history = [](const AppHandle& app, std::string id) {
    return toggle_pin_history(app, id);
  };
  bodies.delete_history_entry = [](const AppHandle& app, std::string id) {
    return delete_history_entry(app, id);
  };
  bodies.clear_clipboard_history = with_status(&clear_clipboard_history);
  bodies.get_last_toast_payload = &get_last_toast_payload;
  bodies.hide_toast_overlay = &hide_toast_overlay;
  bodies.preview_clipboard_alert = [](const AppHandle& app, std::string kind) {
    return preview_clipboard_alert(app, kind);
  };
  bodies.update_destination_rule = [](const AppHandle& app, std::string id,
                                      router::RouteAction action) {
    return update_destination_rule(app, id, action);
  };
  bodies.add_destination_rule = [](const AppHandle& app, AddRuleInput input) {
    return add_destination_rule(app, input);
  };
  bodies.list_vault_metadata = &list_vault_metadata;
  bodies.shred_vault = with_status(&shred_vault);
  bodies.reset_vault = with_status(&reset_vault);
  bodies.export_compliance_receipt = &export_compliance_receipt;
}

}  // namespace quivra_desktop_lib::commands
