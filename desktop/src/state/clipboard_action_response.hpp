#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/frontmost_app.hpp"
#include "quivra_core/secret_string.hpp"
#include "router/route_action.hpp"

namespace quivra_desktop_lib::state {

// The result of a clipboard scrub or rehydration; also the payload of the clipboard event.
struct ClipboardActionResponse {
  // The action was carried out.
  bool ok = false;
  // The one-line outcome sentence.
  std::string summary;
  // The text was blocked (fail-closed).
  bool blocked = false;
  std::uint64_t spans_count = 0;
  std::uint64_t elapsed_us = 0;
  // The application in front when the action ran.
  platform::FrontmostApp frontmost;
  router::RouteAction route_action = router::RouteAction::pseudonymise;
  // Preview of the text written to the clipboard, when there is one.
  std::optional<quivra_core::SecretString> sanitized_preview;
};

// Keys ok, summary, blocked, spansCount, elapsedUs, frontmost, routeAction, sanitizedPreview
// (null when there is none).
void to_json(nlohmann::ordered_json& out, const ClipboardActionResponse& response);

}  // namespace quivra_desktop_lib::state
