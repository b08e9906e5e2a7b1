/*
 * Builds the test host's two command paths: one forwards page calls to a headless shell, and the
 * other installs the application's dispatcher on an app's shell.
 */
#include "test_host/command_handler.hpp"

#include "app/run.hpp"
#include "commands/async_runtime.hpp"
#include "commands/command_bodies.hpp"
#include "commands/dispatcher.hpp"
#include "quivra_core/secret_string.hpp"
#include "tiers/tier_status_probe.hpp"

namespace quivra_desktop_lib::test_host {

CommandHandler forward_to_shell(std::shared_ptr<shell::headless::HeadlessShell> shell) {
  return [shell = std::move(shell)](const page::BridgeCall& call) {
    // Serialised compactly; invalid UTF-8 is replaced instead of throwing.
    std::string args = call.args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto reply = shell->invoke("main", call.cmd, args);
    // The serialised arguments are wiped once invoke has returned.
    quivra_core::zeroize_string(args);
    // Blocks this request thread until the shell delivers the reply.
    return reply.get();
  };
}

void install_command_dispatcher(const AppHandle& app) {
  commands::CommandBodies bodies;
  app::install_all_bodies(bodies, tiers::probe_tier_status);
  // The built bodies are moved into one shared, immutable set that the handler keeps.
  app.shell().set_command_handler(commands::make_command_handler(
      WeakAppHandle(app), std::make_shared<const commands::CommandBodies>(std::move(bodies)),
      commands::AsyncRuntime::shared()));
}

}  // namespace quivra_desktop_lib::test_host
