/*
 * Builds a state::ClipboardActionResponse from its parts with no preview. Callers that report a
 * clipboard action without a preview can use this one call instead of filling the aggregate
 * themselves.
 */
#pragma once

#include <cstdint>
#include <string>

#include "platform/frontmost_app.hpp"
#include "router/route_action.hpp"
#include "state/clipboard_action_response.hpp"

namespace quivra_desktop_lib::clipboard {

// A clipboard action's result without a preview.
[[nodiscard]] inline state::ClipboardActionResponse action_response(
    bool ok, std::string summary, bool blocked, std::uint64_t spans_count, std::uint64_t elapsed_us,
    platform::FrontmostApp frontmost, router::RouteAction route) {
  // Aggregate initialisation follows the response's field order; the trailing std::nullopt is the
  // empty preview.
  return state::ClipboardActionResponse{ok,         std::move(summary),   blocked, spans_count,
                                        elapsed_us, std::move(frontmost), route,   std::nullopt};
}

}  // namespace quivra_desktop_lib::clipboard
