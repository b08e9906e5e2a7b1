#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/read_error.hpp"
#include "router/route_action.hpp"
#include "state/operating_mode.hpp"
#include "support/arg_json.hpp"

namespace quivra_desktop_lib::commands {

// A partial change of the alert settings; a field that is not given leaves its setting alone.
struct OverlayNotificationPatch {
  std::optional<bool> enabled;
  std::optional<std::uint32_t> duration_ms;
  std::optional<std::string> position;
  std::optional<std::string> style;
  std::optional<std::string> delivery_mode;
};

// A partial change of the shield settings, values carried exactly as they came (the settings
// command trims, bounds and checks them). Absent and null both mean "not given".
struct ShieldSettingsInput {
  std::optional<state::OperatingMode> operating_mode;
  std::optional<bool> auto_scrub_for_external_ai;
  std::optional<bool> auto_rehydrate_on_copy;
  std::optional<bool> shield_armed;
  std::optional<std::string> policy_mode;
  std::optional<bool> enable_generalise;
  std::optional<OverlayNotificationPatch> overlay_notifications;
  std::optional<bool> tier1_prime_enabled;
  std::optional<bool> tier2_gliner_enabled;
  std::optional<bool> tier3_llm_enabled;
  std::optional<std::string> tier3_backend;
  std::optional<std::string> tier3_ollama_model;
  std::optional<std::uint16_t> tier2_port;
  // Gazetteer terms are the user's own sensitive words: they stay in wiping strings.
  std::optional<std::vector<support::ArgString>> gazetteer;
};

// A new destination rule as the front end sends it.
struct AddRuleInput {
  std::string label;
  std::string pattern;
  std::optional<std::string> platform;
  router::RouteAction action = router::RouteAction::pseudonymise;
};

// Each reader takes a JSON object (members visited in ascending key order, unknown keys skipped)
// or an array of the fields in order; any other value is an invalid type. The first failing
// member decides the error. No partial record is returned.
[[nodiscard]] std::expected<OverlayNotificationPatch, ReadError> read_overlay_notification_patch(
    support::ArgJson& value);
[[nodiscard]] std::expected<ShieldSettingsInput, ReadError> read_shield_settings_input(
    support::ArgJson& value);
[[nodiscard]] std::expected<AddRuleInput, ReadError> read_add_rule_input(support::ArgJson& value);

// The enumeration readers of command arguments: a name, or an object of one name key with a null
// value.
[[nodiscard]] std::expected<router::RouteAction, ReadError> read_route_action(
    const support::ArgJson& value);
[[nodiscard]] std::expected<state::OperatingMode, ReadError> read_operating_mode(
    const support::ArgJson& value);

}  // namespace quivra_desktop_lib::commands
