#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "app_handle.hpp"
#include "commands/async_runtime.hpp"
#include "commands/command_bodies.hpp"
#include "shell/command_bridge.hpp"

namespace quivra_desktop_lib::commands {

// The 32 command names in the order they are registered.
[[nodiscard]] const std::array<std::string_view, 32>& command_names();

// Takes one call. Returns false, leaving the call unanswered, when the name is not one of the 32
// (compared byte for byte) or its body is empty. Otherwise reads the arguments in the command's
// order (the first missing or unreadable one is the reply, and the body does not run) and runs the
// body: synchronous commands on the calling thread, asynchronous ones as a task of `runtime` whose
// body runs on its blocking pool. Exactly one reply per recognised call; a body that throws
// replies its command's join-failure text (asynchronous) or a fixed failure text (synchronous),
// never the exception's message.
bool dispatch_command(const AppHandle& app, const std::shared_ptr<const CommandBodies>& bodies,
                      AsyncRuntime& runtime, shell::CommandInvocation& call);

// The shell's command handler over `dispatch_command`. It holds the application weakly, so the
// shell that stores it does not keep itself alive.
[[nodiscard]] shell::CommandHandler make_command_handler(WeakAppHandle app,
                                                         std::shared_ptr<const CommandBodies> bodies,
                                                         AsyncRuntime& runtime);

}  // namespace quivra_desktop_lib::commands
