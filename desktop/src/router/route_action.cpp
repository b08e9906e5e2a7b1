/*
 * Maps RouteAction values to their JSON names.
 */
#include "router/route_action.hpp"

namespace quivra_desktop_lib::router {

std::string_view route_action_name(RouteAction action) noexcept {
  const auto index = static_cast<std::size_t>(action);
  // A value above 3, as from a cast of an arbitrary byte, falls back to the last name,
  // "fail_closed", the most severe.
  return index < kRouteActionNames.size() ? kRouteActionNames[index] : kRouteActionNames.back();
}

void to_json(nlohmann::ordered_json& out, RouteAction action) {
  out = route_action_name(action);
}

}  // namespace quivra_desktop_lib::router
