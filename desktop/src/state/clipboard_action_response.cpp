/*
 * Turns a clipboard action's result into the ordered JSON object sent with the clipboard event.
 */
#include "state/clipboard_action_response.hpp"

namespace quivra_desktop_lib::state {

void to_json(nlohmann::ordered_json& out, const ClipboardActionResponse& response) {
  out = nlohmann::ordered_json::object();
  out["ok"] = response.ok;
  out["summary"] = response.summary;
  out["blocked"] = response.blocked;
  out["spansCount"] = response.spans_count;
  out["elapsedUs"] = response.elapsed_us;
  out["frontmost"] = platform::to_json(response.frontmost);
  out["routeAction"] = response.route_action;
  // The secret preview's text is written out here, and null is written when there is none.
  out["sanitizedPreview"] = response.sanitized_preview
                                ? nlohmann::ordered_json(response.sanitized_preview->str())
                                : nullptr;
}

}  // namespace quivra_desktop_lib::state
