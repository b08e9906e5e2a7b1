#pragma once

#include <string_view>

namespace quivra_desktop_lib {

// The application's own bundle identifier: the configuration's identifier, what the platform
// reports for our own windows, and the stem of the own write marker.
inline constexpr std::string_view kOwnBundleIdentifier = "app.quivra.desktop";

// Clipboard type that marks an item this application wrote itself (the bundle identifier followed
// by ".InternalWrite"); always stored with an empty value.
inline constexpr std::string_view kOwnWriteMarker = "app.quivra.desktop.InternalWrite";

}  // namespace quivra_desktop_lib
