/*
 * Wires the quick-paste commands into the command table as lambdas that forward to the hud control
 * functions and turn their results into command replies.
 */
#include "app/hud_bodies.hpp"

#include <utility>

#include "app/hud_control.hpp"
#include "commands/state_access.hpp"

namespace quivra_desktop_lib::app {

void install_hud_bodies(commands::CommandBodies& bodies) {
  bodies.get_hud_context = [](const AppHandle& app) -> commands::CommandResult {
    auto shared = commands::registered_state(app);
    // A missing registered state ends the command with that lookup's error text.
    if (!shared) return std::unexpected(std::move(shared.error()));
    return nlohmann::ordered_json(get_hud_context(app, **shared));
  };
  bodies.open_quick_paste_hud = [](const AppHandle& app) -> commands::CommandResult {
    toggle_quick_paste_hud(app);
    // Open and hide produce no value, so they reply with null.
    return nullptr;
  };
  bodies.hide_quick_paste_hud = [](const AppHandle& app) -> commands::CommandResult {
    hide_hud_and_clear_target(app);
    return nullptr;
  };
  bodies.hud_paste_entry = [](const AppHandle& app, std::string id,
                              bool force_safe_twin) -> commands::CommandResult {
    auto shared = commands::registered_state(app);
    if (!shared) return std::unexpected(std::move(shared.error()));
    auto message = hud_paste_entry(app, **shared, id, force_safe_twin);
    // The paste's status sentence becomes the reply, and its error text is passed through
    // unchanged.
    if (!message) return std::unexpected(std::move(message.error()));
    return std::move(*message);
  };
}

}  // namespace quivra_desktop_lib::app
