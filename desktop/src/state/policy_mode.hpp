#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "router/route_action.hpp"

namespace quivra_desktop_lib::state {

// The user's policy; the values are the engine modes of the same names.
enum class PolicyMode : std::uint8_t {
  // Text returned unchanged.
  passthrough = 0,
  // Scrub (the initial policy).
  pseudonymise = 1,
  // Scrub plus the sensitive-record check.
  fail_closed = 2,
};

// "passthrough", "pseudonymise" or "fail_closed": what the status, quick-paste context and receipt
// show.
[[nodiscard]] std::string_view policy_mode_label(PolicyMode mode) noexcept;

// The engine mode of `EngineConfig`.
[[nodiscard]] constexpr std::uint8_t engine_mode(PolicyMode mode) noexcept {
  return static_cast<std::uint8_t>(mode);
}

// The route taken where no rule matches: the route of the same name.
[[nodiscard]] router::RouteAction default_route(PolicyMode mode) noexcept;

// The engine mode a route asks for: passthrough stays, pseudonymise and ocr_mask scrub, fail_closed
// blocks. Used as the policy override of one scrub.
[[nodiscard]] PolicyMode policy_for_route(router::RouteAction route) noexcept;

// Reads user text: Unicode white space trimmed, ASCII letters lower-cased, then "passthrough",
// "pseudonymise" or "pseudonymize", "fail_closed", "fail-closed" or "failclosed". Error:
// "Unsupported policy mode: '{trimmed, lower-cased text}'".
[[nodiscard]] std::expected<PolicyMode, std::string> parse_policy_mode(std::string_view text);

void to_json(nlohmann::ordered_json& out, PolicyMode mode);

}  // namespace quivra_desktop_lib::state
