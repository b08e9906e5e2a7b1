#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "config/bridge_protocol.hpp"

namespace quivra_desktop_lib::test_host {

// One command's answer: the result, or the error as a JSON string, serialised as JSON.
struct CommandOutcome {
  bool ok = false;
  std::string json;
};

// Runs one call from a page and waits for its answer. Called on the server's request threads,
// several at once.
using CommandHandler = std::function<CommandOutcome(const config::BridgeCall& call)>;

// The text a page gets for a name no handler recognises.
[[nodiscard]] std::string command_not_found_text(std::string_view name);

// A handler that recognises no name: each call gets the not-found text.
[[nodiscard]] CommandHandler unknown_command_handler();

// The handler the test host answers pages with: the application's command dispatcher over `app`
// once it exists; until then every name is unknown.
[[nodiscard]] CommandHandler make_command_handler(const AppHandle& app);

}  // namespace quivra_desktop_lib::test_host
