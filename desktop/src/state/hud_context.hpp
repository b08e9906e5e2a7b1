#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "history/history_dto.hpp"
#include "platform/frontmost_app.hpp"
#include "router/route_action.hpp"
#include "state/operating_mode.hpp"
#include "state/policy_mode.hpp"

namespace quivra_desktop_lib::state {

// What the quick-paste window shows.
struct HudContext {
  // The application a paste would go to.
  platform::FrontmostApp target_app;
  // Real values may be restored into the target.
  bool target_trusted_local = false;
  router::RouteAction target_route = router::RouteAction::pseudonymise;
  OperatingMode operating_mode = OperatingMode::clipboard_manager;
  PolicyMode policy_mode = PolicyMode::pseudonymise;
  bool shield_armed = true;
  // Newest first.
  std::vector<history::ClipboardHistoryDto> history;
};

// Keys targetApp, targetTrustedLocal, targetRoute, operatingMode, policyMode, shieldArmed, history.
void to_json(nlohmann::ordered_json& out, const HudContext& context);

}  // namespace quivra_desktop_lib::state
