#pragma once

#include <span>
#include <string_view>

#include "platform/frontmost_app.hpp"
#include "router/destination_rule.hpp"
#include "router/route_action.hpp"

namespace quivra_desktop_lib::router {

// The route for a paste into the application `identifier`: the most severe action among the rules
// listing it as a whole token, else `default_route`. An empty or process-only identifier is never
// passed through: it gets `default_route` when that is ocr_mask or fail_closed, else pseudonymise.
[[nodiscard]] RouteAction resolve_route(std::string_view identifier,
                                        std::span<const DestinationRule> rules,
                                        RouteAction default_route);
// Only the application's identifier is read.
[[nodiscard]] inline RouteAction resolve_route(const platform::FrontmostApp& app,
                                               std::span<const DestinationRule> rules,
                                               RouteAction default_route) {
  return resolve_route(app.identifier, rules, default_route);
}

// Whether real values may be restored into the application: it routes to passthrough and is on the
// fixed trusted list or in a user (not built-in) passthrough rule.
[[nodiscard]] bool is_trusted_local_for_rules(std::string_view identifier,
                                              std::span<const DestinationRule> rules,
                                              RouteAction default_route);
[[nodiscard]] inline bool is_trusted_local_for_rules(const platform::FrontmostApp& app,
                                                     std::span<const DestinationRule> rules,
                                                     RouteAction default_route) {
  return is_trusted_local_for_rules(app.identifier, rules, default_route);
}

// Whether the application is on the fixed trusted list; rules play no part.
[[nodiscard]] bool is_trusted_local_workspace(std::string_view identifier);

// Whether the application is this one: its own bundle identifier or executable names, in any case.
[[nodiscard]] bool is_quivra_self(const platform::FrontmostApp& app);

}  // namespace quivra_desktop_lib::router
