/*
 * Turns the status snapshot into the front end's JSON object, one camelCase key per field, in a
 * fixed order.
 */
#include "state/desktop_status.hpp"

namespace quivra_desktop_lib::state {

void to_json(nlohmann::ordered_json& out, const DesktopStatus& status) {
  // Starting from an empty object drops anything `out` held, and ordered_json keeps the keys in
  // the order they are assigned below.
  out = nlohmann::ordered_json::object();
  out["version"] = status.version;
  out["os"] = status.os;
  out["safePasteShortcut"] = status.safe_paste_shortcut;
  out["rehydrateShortcut"] = status.rehydrate_shortcut;
  out["historyShortcut"] = status.history_shortcut;
  out["operatingMode"] = status.operating_mode;
  out["keldarDetected"] = status.keldar_detected;
  // An unbound socket becomes an explicit JSON null rather than a missing key, so the object
  // always carries all its keys.
  out["socketPath"] = status.socket_path ? nlohmann::ordered_json(*status.socket_path) : nullptr;
  out["autoScrubForExternalAi"] = status.auto_scrub_for_external_ai;
  out["autoRehydrateOnCopy"] = status.auto_rehydrate_on_copy;
  out["shieldArmed"] = status.shield_armed;
  out["policyMode"] = status.policy_mode;
  out["enableGeneralise"] = status.enable_generalise;
  // Nested records from other namespaces use their own converters, called by name; the plain
  // fields rely on the `to_json` overloads found for their types.
  out["overlayNotifications"] = toast::to_json(status.overlay_notifications);
  out["tiers"] = status.tiers;
  out["tierStatus"] = status.tier_status;
  // Null when no tier pass has left a trace yet.
  out["lastTierTrace"] =
      status.last_tier_trace ? nlohmann::ordered_json(*status.last_tier_trace) : nullptr;
  out["gazetteer"] = status.gazetteer;
  out["vaultSize"] = status.vault_size;
  out["vaultShredded"] = status.vault_shredded;
  out["historyCount"] = status.history_count;
  out["rules"] = status.rules;
  out["counters"] = status.counters;
  out["frontmost"] = platform::to_json(status.frontmost);
  out["lastEventSummary"] = status.last_event_summary;
  out["shortcutWarnings"] = status.shortcut_warnings;
}

}  // namespace quivra_desktop_lib::state
