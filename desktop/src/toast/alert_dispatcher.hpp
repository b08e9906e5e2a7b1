#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "shell/window_shell.hpp"
#include "toast/overlay_config.hpp"
#include "toast/toast_payload.hpp"

namespace quivra_desktop_lib::toast {

// Body of the native notification of a "blocked" alert, whatever its message: a reason written by
// a model never leaves the process.
inline constexpr std::string_view kBlockedNotificationBody =
    "Blocked by Layer-7 Fail-Closed policy.";
// Extra time the overlay stays after its duration.
inline constexpr std::chrono::milliseconds kOverlayHideGrace{220};
inline constexpr std::size_t kPreviewCharacters = 132;

// The overlay's size for a style (an unknown style takes the lightbox size).
[[nodiscard]] shell::LogicalSize overlay_size(std::string_view style);

// Where the overlay of `size` goes on `monitor` for `position` (unknown positions centre it).
[[nodiscard]] shell::LogicalPosition overlay_position(std::string_view position,
                                                      const shell::MonitorInfo& monitor,
                                                      shell::LogicalSize size);

// The preview an alert shows: white-space runs collapsed to one space, cut to 132 characters plus
// "…"; none when nothing is left.
[[nodiscard]] std::optional<std::string> collapse_preview(std::string_view text);

// Announces a clipboard action. With `config.enabled` false nothing happens. Otherwise raises the
// alert generation, stores the payload in the registered LastToastState (left alone when its lock
// is poisoned), and by `config.delivery_mode` posts a native notification ("both",
// "apple_notification") and/or shows the `toast` overlay ("both", "native_always"), which hides
// itself `duration_ms` + 220 ms later unless a newer alert or hide came first. Returns at once:
// window requests and the hide are posted to the loop. Any thread; takes only the slot's lock.
void dispatch_clipboard_alert(const AppHandle& app, const OverlayNotificationConfig& config,
                              std::string kind, std::string title, std::string message,
                              std::string source_app, std::uint64_t token_count,
                              std::int64_t byte_delta, std::optional<std::string> safe_preview);

// Raises the alert generation (cancelling pending auto-hides) and hides the `toast` window.
void hide_toast_now(const AppHandle& app);

}  // namespace quivra_desktop_lib::toast
