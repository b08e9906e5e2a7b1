#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "router/route_action.hpp"

namespace quivra_desktop_lib::router {

// One routing rule. Written to JSON only, never read back.
struct DestinationRule {
  // "veska-local" and the other built-in ids, or "custom-{n}" for user rules.
  std::string id;
  std::string label;
  // Application identifiers (bundle identifiers, executable names, window classes) joined by ", ".
  std::string pattern;
  // Display text of where the rule applies; never used in matching.
  std::string platform;
  RouteAction action = RouteAction::pseudonymise;
  bool built_in = false;
};

// Keys id, label, pattern, platform, action, builtIn, in that order.
void to_json(nlohmann::ordered_json& out, const DestinationRule& rule);

}  // namespace quivra_desktop_lib::router
