#pragma once

#include "commands/command_bodies.hpp"

namespace quivra_desktop_lib::app {

// Fills the bodies of get_hud_context, open_quick_paste_hud, hide_quick_paste_hud and
// hud_paste_entry, leaving the other members as they are.
void install_hud_bodies(commands::CommandBodies& bodies);

}  // namespace quivra_desktop_lib::app
