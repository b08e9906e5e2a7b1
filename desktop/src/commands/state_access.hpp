#pragma once

#include <expected>
#include <memory>
#include <string>

#include "app_handle.hpp"
#include "commands/command_bodies.hpp"
#include "state/desktop_state.hpp"
#include "state/status_builder.hpp"

namespace quivra_desktop_lib::commands {

// The shared state registered at start. Error: kStateNotRegisteredMessage when there is none.
[[nodiscard]] std::expected<std::shared_ptr<state::DesktopState>, std::string> registered_state(
    const AppHandle& app);

// The status snapshot as a reply, `probe` asking the local engines without the state lock. Must
// not be called with the state lock held; never on the UI loop.
[[nodiscard]] CommandResult status_reply(const AppHandle& app, const TierStatusProbe& probe);

}  // namespace quivra_desktop_lib::commands
