/*
 * Converts the policy to and from its other forms: display label, default route, the policy a
 * route asks for, parsed user text and JSON.
 */
#include "state/policy_mode.hpp"

#include <array>

#include "quivra_core/unicode.hpp"

namespace quivra_desktop_lib::state {

std::string_view policy_mode_label(PolicyMode mode) noexcept {
  static constexpr std::array<std::string_view, 3> kLabels = {"passthrough", "pseudonymise",
                                                              "fail_closed"};
  const auto index = static_cast<std::size_t>(mode);
  // A value outside the three enumerators falls back to "pseudonymise".
  return index < kLabels.size() ? kLabels[index] : kLabels[1];
}

router::RouteAction default_route(PolicyMode mode) noexcept {
  // pseudonymise, and any value outside the enumerators, leaves the switch and gets the
  // pseudonymise route.
  switch (mode) {
    case PolicyMode::passthrough:
      return router::RouteAction::passthrough;
    case PolicyMode::fail_closed:
      return router::RouteAction::fail_closed;
    case PolicyMode::pseudonymise:
      break;
  }
  return router::RouteAction::pseudonymise;
}

PolicyMode policy_for_route(router::RouteAction route) noexcept {
  // ocr_mask has no policy of its own and scrubs like pseudonymise; values outside the enumerators
  // land there too.
  switch (route) {
    case router::RouteAction::passthrough:
      return PolicyMode::passthrough;
    case router::RouteAction::fail_closed:
      return PolicyMode::fail_closed;
    case router::RouteAction::pseudonymise:
    case router::RouteAction::ocr_mask:
      break;
  }
  return PolicyMode::pseudonymise;
}

std::expected<PolicyMode, std::string> parse_policy_mode(std::string_view text) {
  // Trimming comes before folding and only A to Z are lowered, so "  Fail-Closed\n" becomes
  // "fail-closed" and maps to fail_closed; non-ASCII letters stay as they are.
  std::string folded(quivra_core::unicode::trim_white_space(text));
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (folded == "passthrough") return PolicyMode::passthrough;
  if (folded == "pseudonymise" || folded == "pseudonymize") return PolicyMode::pseudonymise;
  if (folded == "fail_closed" || folded == "fail-closed" || folded == "failclosed") {
    return PolicyMode::fail_closed;
  }
  // The message echoes the trimmed, folded text, not the raw input.
  return std::unexpected("Unsupported policy mode: '" + folded + "'");
}

void to_json(nlohmann::ordered_json& out, PolicyMode mode) {
  out = policy_mode_label(mode);
}

}  // namespace quivra_desktop_lib::state
