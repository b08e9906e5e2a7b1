#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontmost_app.hpp"
#include "router/destination_rule.hpp"
#include "state/exposure_counters.hpp"
#include "state/operating_mode.hpp"
#include "state/policy_mode.hpp"
#include "tiers/tier_records.hpp"
#include "toast/overlay_config.hpp"

namespace quivra_desktop_lib::state {

// The status snapshot of the front end, built by `build_status_lock_free`.
struct DesktopStatus {
  std::string version;
  // The platform's display texts.
  std::string os;
  std::string safe_paste_shortcut;
  std::string rehydrate_shortcut;
  std::string history_shortcut;
  OperatingMode operating_mode = OperatingMode::clipboard_manager;
  // The companion application is running.
  bool keldar_detected = false;
  std::optional<std::string> socket_path;
  bool auto_scrub_for_external_ai = true;
  bool auto_rehydrate_on_copy = true;
  bool shield_armed = true;
  PolicyMode policy_mode = PolicyMode::pseudonymise;
  bool enable_generalise = true;
  toast::OverlayNotificationConfig overlay_notifications;
  // The settings when the record was filled; `tier_status` answers the copy that was probed.
  tiers::TierConfig tiers;
  tiers::TierRuntimeStatus tier_status;
  std::optional<tiers::TierExecutionTrace> last_tier_trace;
  std::vector<std::string> gazetteer;
  // Live vault entries: 0 and true once shredded or expired.
  std::uint64_t vault_size = 0;
  bool vault_shredded = false;
  std::uint64_t history_count = 0;
  std::vector<router::DestinationRule> rules;
  ExposureCounters counters;
  platform::FrontmostApp frontmost;
  std::string last_event_summary;
  std::vector<std::string> shortcut_warnings;
};

// The 26 keys version, os, safePasteShortcut, rehydrateShortcut, historyShortcut, operatingMode,
// keldarDetected, socketPath, autoScrubForExternalAi, autoRehydrateOnCopy, shieldArmed, policyMode,
// enableGeneralise, overlayNotifications, tiers, tierStatus, lastTierTrace, gazetteer, vaultSize,
// vaultShredded, historyCount, rules, counters, frontmost, lastEventSummary, shortcutWarnings;
// absent values are null.
void to_json(nlohmann::ordered_json& out, const DesktopStatus& status);

}  // namespace quivra_desktop_lib::state
