#pragma once

#include <string_view>

namespace quivra_desktop_lib::page {

// Content security policy of every page of the three windows: only the embedded script and
// stylesheet (plus inline style attributes), images from the application and data/blob addresses,
// no plug-ins, frames or form posts, connections only to the application itself. Scripts the shell
// injects are outside page policy, so nothing is added for them.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: "
    "blob:; font-src 'self' data:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; "
    "form-action 'none'; connect-src 'self' ipc:";

}  // namespace quivra_desktop_lib::page
