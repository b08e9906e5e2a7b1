/*
 * Serialises the quick-paste window's context into a seven-key JSON object, nested records through
 * their own converters.
 */
#include "state/hud_context.hpp"

namespace quivra_desktop_lib::state {

void to_json(nlohmann::ordered_json& out, const HudContext& context) {
  out = nlohmann::ordered_json::object();
  // The target app goes through the platform converter, called by name.
  out["targetApp"] = platform::to_json(context.target_app);
  out["targetTrustedLocal"] = context.target_trusted_local;
  out["targetRoute"] = context.target_route;
  out["operatingMode"] = context.operating_mode;
  out["policyMode"] = context.policy_mode;
  out["shieldArmed"] = context.shield_armed;
  out["history"] = context.history;
}

}  // namespace quivra_desktop_lib::state
