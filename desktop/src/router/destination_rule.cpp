/*
 * Writes a DestinationRule as an ordered JSON object, so keys keep insertion order; the action
 * goes through RouteAction's own to_json as a name string.
 */
#include "router/destination_rule.hpp"

namespace quivra_desktop_lib::router {

void to_json(nlohmann::ordered_json& out, const DestinationRule& rule) {
  out = nlohmann::ordered_json::object();
  out["id"] = rule.id;
  out["label"] = rule.label;
  out["pattern"] = rule.pattern;
  out["platform"] = rule.platform;
  out["action"] = rule.action;
  out["builtIn"] = rule.built_in;
}

}  // namespace quivra_desktop_lib::router
