#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>


namespace quivra_desktop_lib::router {

// What may reach a destination, in increasing severity: when several rules apply the numeric
// maximum wins.
enum class RouteAction : std::uint8_t {
  passthrough = 0,
  pseudonymise = 1,
  // As pseudonymise; the clipboard paths also clear an image-only clipboard.
  ocr_mask = 2,
  // Scrubs run fail-closed and image-only clipboards are cleared.
  fail_closed = 3,
};

inline constexpr std::array<std::string_view, 4> kRouteActionNames = {"passthrough", "pseudonymise",
                                                                      "ocr_mask", "fail_closed"};

// The JSON form ("passthrough", "ocr_mask", ...).
[[nodiscard]] std::string_view route_action_name(RouteAction action) noexcept;

// The more severe of two actions.
[[nodiscard]] constexpr RouteAction most_severe(RouteAction a, RouteAction b) noexcept {
  return static_cast<std::uint8_t>(a) >= static_cast<std::uint8_t>(b) ? a : b;
}

void to_json(nlohmann::ordered_json& out, RouteAction action);

}  // namespace quivra_desktop_lib::router
