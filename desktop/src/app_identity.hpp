#pragma once

#include <string_view>

namespace quivra_desktop_lib {

// The package version the status record reports.
inline constexpr std::string_view kAppVersion = "0.1.6";

// The application's own bundle identifier: the configuration's identifier, what the platform
// reports for our own windows, and the stem of the own write marker.
inline constexpr std::string_view kOwnBundleIdentifier = "app.quivra.desktop";

// Clipboard type that marks an item this application wrote itself (the bundle identifier followed
// by ".InternalWrite"); always stored with an empty value.
inline constexpr std::string_view kOwnWriteMarker = "app.quivra.desktop.InternalWrite";

// The status item's id, and its tooltip while the clipboard is protected; the Mode 2 watcher says
// in the tooltip when it is not.
inline constexpr std::string_view kOwnTrayId = "quivra-tray";
inline constexpr std::string_view kOwnTrayTooltip =
    "Quivra \u2014 Local Zero-Egress PII & Secret Shield";

// Bundle identifier of the maker's local chat product: a built-in passthrough destination and a
// trusted local workspace.
inline constexpr std::string_view kVeskaLocalChatBundleId = "ch.veska.chat";

}  // namespace quivra_desktop_lib
