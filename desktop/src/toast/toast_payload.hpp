#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/poison_mutex.hpp"

namespace quivra_desktop_lib::toast {

// Label of the alert overlay window; it exists hidden from start and loads "/?mode=toast".
inline constexpr std::string_view kToastWindowLabel = "toast";
inline constexpr std::string_view kToastShowEvent = "quivra://toast-show";

// One alert as the overlay renders it.
struct ToastNotificationPayload {
  std::uint64_t id = 0;  // the alert generation
  std::string kind;      // "pii_removed", "pii_restored", "blocked", ...
  std::string title;
  std::string subtitle;
  std::string app_name;
  std::uint64_t token_count = 0;
  std::int64_t byte_delta = 0;
  std::optional<std::string> safe_preview;  // only for "pii_removed"
  std::string style;
  std::string position;
  std::uint32_t duration_ms = 0;

  friend bool operator==(const ToastNotificationPayload&,
                         const ToastNotificationPayload&) = default;
};

// Keys id, kind, title, subtitle, appName, tokenCount, byteDelta, safePreview (null when absent),
// style, position, durationMs, in that order.
[[nodiscard]] nlohmann::ordered_json to_json(const ToastNotificationPayload& payload);

// The shared slot holding the last alert shown; empty at start, never cleared.
struct LastToastState {
  support::PoisonMutex<std::optional<ToastNotificationPayload>> slot;
};

}  // namespace quivra_desktop_lib::toast
