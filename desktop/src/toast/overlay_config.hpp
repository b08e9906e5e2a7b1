#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "environment.hpp"

namespace quivra_desktop_lib::toast {

// Largest settings file that is read; a bigger one gives the defaults without being read.
inline constexpr std::size_t kOverlayConfigFileCap = 64 * 1024;

// The alert settings. JSON keys, in order: enabled, durationMs, position, style, deliveryMode.
struct OverlayNotificationConfig {
  bool enabled = true;
  std::uint32_t duration_ms = 3000;             // 1000 to 15000 after sanitising
  std::string position = "center";              // center, top_left, top_right, top_center,
                                                // bottom_left, bottom_right, bottom_center
  std::string style = "lightbox";               // lightbox, big_banner, small_banner,
                                                // apple_notification
  std::string delivery_mode = "native_always";  // both, apple_notification, native_always

  // Clamps the duration and replaces any value outside its allowed set (exact, case-sensitive
  // comparison) by the default.
  void sanitize_in_place();

  friend bool operator==(const OverlayNotificationConfig&,
                         const OverlayNotificationConfig&) = default;
};

[[nodiscard]] nlohmann::ordered_json to_json(const OverlayNotificationConfig& config);

// Reads the settings file's text: an object with all five keys once each (others skipped) or an
// array of exactly five values in key order, nothing but white space after it. Error: a short
// description (no part of the text).
[[nodiscard]] std::expected<OverlayNotificationConfig, std::string> parse_overlay_config(
    std::string_view text);

// `HOME/.quivra/overlay_notifications.json` (USERPROFILE only when HOME is unset; an empty HOME
// gives a relative path); none when neither is set.
[[nodiscard]] std::optional<std::filesystem::path> config_file_path(const Environment& env);

// The settings at start: the file's record passed through sanitize_in_place, or the defaults when
// there is no path, no readable regular file (symlinks are not followed), more than
// kOverlayConfigFileCap bytes, invalid UTF-8 or a record that does not parse. Never fails.
[[nodiscard]] OverlayNotificationConfig load_overlay_config(const Environment& env);

// Writes the record as two-space pretty JSON without a final newline, creating missing
// directories with mode 0700. The bytes go to a temporary file of mode 0600 in the same directory,
// are synced and renamed over the file, so the file is always whole: old or new. Anything but a
// regular file in the file's place (a symlink) is left alone and nothing is written. Every failure
// is ignored.
void save_overlay_config(const Environment& env, const OverlayNotificationConfig& config);

}  // namespace quivra_desktop_lib::toast
