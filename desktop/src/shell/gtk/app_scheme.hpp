#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quivra_desktop_lib::shell::gtk {

// The pages are served from this URI scheme, all under one origin.
inline constexpr std::string_view kAppScheme = "quivra";
inline constexpr std::string_view kAppOrigin = "quivra://app";

// The address a window loads for its page address: "index.html" gives "quivra://app/index.html",
// "/?mode=hud" gives "quivra://app/?mode=hud".
[[nodiscard]] std::string app_page_uri(std::string_view page_address);

// The request target ("/index.html", "/?mode=hud") of an address of the application's origin,
// without its fragment; none for any other address (another scheme, host, port or user part).
[[nodiscard]] std::optional<std::string_view> app_request_target(std::string_view uri);

}  // namespace quivra_desktop_lib::shell::gtk
