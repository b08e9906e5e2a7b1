/*
 * Builds the scripts that install the page's host bridge global: the compiled bridge source is
 * called with a JSON settings object that names the transport and its endpoints.
 */
#include "page/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "page/host_bridge_text.hpp"

namespace quivra_desktop_lib::page {
namespace {

// The bridge source is a function expression; calling it with the settings installs the global.
std::string with_settings(const nlohmann::ordered_json& settings) {
  std::string script(kHostBridgeSource);
  script += "(";
  script += settings.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
  script += ");\n";
  return script;
}

}  // namespace

std::string web_view_bridge_script() {
  return with_settings({{"transport", "web_view"}, {"handler", kBridgeMessageHandler}});
}

std::string loopback_bridge_script(std::string_view token) {
  return with_settings({{"transport", "loopback"},
                        {"invokePath", kBridgeInvokePath},
                        {"eventsPath", kBridgeEventsPath},
                        {"tokenHeader", kBridgeTokenHeader},
                        {"token", token}});
}

}  // namespace quivra_desktop_lib::page
