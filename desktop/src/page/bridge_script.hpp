#pragma once

#include <string>
#include <string_view>

namespace quivra_desktop_lib::page {

// Script message handler the web-view bridge posts to (window.webkit.messageHandlers.quivra).
inline constexpr std::string_view kBridgeMessageHandler = "quivra";

// Loopback transport: where the test host answers the bridge, and the header with its token.
inline constexpr std::string_view kBridgeInvokePath = "/__bridge/invoke";
inline constexpr std::string_view kBridgeEventsPath = "/__bridge/events";
inline constexpr std::string_view kBridgeScriptPath = "/__bridge/bridge.js";
inline constexpr std::string_view kBridgeTokenHeader = "X-Quivra-Token";

// The script that defines the page global __QUIVRA_HOST__ (invoke, listen, __dispatch) with
// messages posted to the web view's script message handler `kBridgeMessageHandler`, which must
// reply with the text of a bridge reply. Inject it at document start, before page scripts.
[[nodiscard]] std::string web_view_bridge_script();

// The same global over loopback HTTP on the page's own origin: invoke POSTs to
// `kBridgeInvokePath` with `token` in `kBridgeTokenHeader`; events come as server-sent events from
// `kBridgeEventsPath` with the token in the query.
[[nodiscard]] std::string loopback_bridge_script(std::string_view token);

}  // namespace quivra_desktop_lib::page
