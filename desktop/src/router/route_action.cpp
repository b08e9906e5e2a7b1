#include "router/route_action.hpp"

namespace quivra_desktop_lib::router {

std::string_view route_action_name(RouteAction action) noexcept {
  const auto index = static_cast<std::size_t>(action);
  return index < kRouteActionNames.size() ? kRouteActionNames[index] : kRouteActionNames.back();
}

std::expected<RouteAction, UnitVariantError> read_route_action(const nlohmann::json& value) {
  const auto index = read_unit_variant(value, kRouteActionNames);
  if (!index) return std::unexpected(index.error());
  return static_cast<RouteAction>(*index);
}

void to_json(nlohmann::ordered_json& out, RouteAction action) {
  out = route_action_name(action);
}

}  // namespace quivra_desktop_lib::router
