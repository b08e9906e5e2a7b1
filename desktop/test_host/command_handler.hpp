#pragma once

#include <functional>
#include <memory>

#include "app_handle.hpp"
#include "page/bridge_protocol.hpp"
#include "shell/command_bridge.hpp"
#include "shell/headless/headless_shell.hpp"

namespace quivra_desktop_lib::test_host {

// Runs one call from a page and waits for its answer. Called on the server's request threads,
// several at once.
using CommandHandler = std::function<shell::CommandOutcome(const page::BridgeCall& call)>;

// Hands each call to `shell` as a call from the window `main` (the dispatcher does not look at
// the window) and waits for the reply.
[[nodiscard]] CommandHandler forward_to_shell(
    std::shared_ptr<shell::headless::HeadlessShell> shell);

// Installs the application's command dispatcher on `app`'s shell, over the command bodies built so
// far; a name without a body is not found.
void install_command_dispatcher(const AppHandle& app);

}  // namespace quivra_desktop_lib::test_host
