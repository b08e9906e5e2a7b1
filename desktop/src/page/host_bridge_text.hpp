#pragma once

#include <string_view>

namespace quivra_desktop_lib::page {

// The text of host_bridge.js, compiled in at build time.
extern const std::string_view kHostBridgeSource;

}  // namespace quivra_desktop_lib::page
