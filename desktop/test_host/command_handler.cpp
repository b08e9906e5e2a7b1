#include "test_host/command_handler.hpp"

#include <nlohmann/json.hpp>

namespace quivra_desktop_lib::test_host {

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

CommandHandler unknown_command_handler() {
  return [](const config::BridgeCall& call) {
    return CommandOutcome{
        .ok = false,
        .json = nlohmann::ordered_json(command_not_found_text(call.cmd))
                    .dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace)};
  };
}

CommandHandler make_command_handler(const AppHandle& /*app*/) {
  return unknown_command_handler();
}

}  // namespace quivra_desktop_lib::test_host
