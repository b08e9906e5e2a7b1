/*
 * Serialises one alert into the JSON object the overlay receives, with its keys in a fixed order.
 */
#include "toast/toast_payload.hpp"

namespace quivra_desktop_lib::toast {

nlohmann::ordered_json to_json(const ToastNotificationPayload& payload) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = payload.id;
  out["kind"] = payload.kind;
  out["title"] = payload.title;
  out["subtitle"] = payload.subtitle;
  out["appName"] = payload.app_name;
  out["tokenCount"] = payload.token_count;
  out["byteDelta"] = payload.byte_delta;
  // A missing preview becomes JSON null rather than an absent key, so every payload carries the
  // same eleven keys.
  out["safePreview"] =
      payload.safe_preview ? nlohmann::ordered_json(*payload.safe_preview) : nullptr;
  out["style"] = payload.style;
  out["position"] = payload.position;
  out["durationMs"] = payload.duration_ms;
  return out;
}

}  // namespace quivra_desktop_lib::toast
