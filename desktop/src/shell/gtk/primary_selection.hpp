#pragma once

// Text selected in a page is served by WebKit as the X PRIMARY selection (a middle click pastes
// it) for as long as this process owns that selection, long after the text itself is gone.
namespace quivra_desktop_lib::shell::gtk {

// Loop thread. Gives PRIMARY up when a window of this process owns it; another client's selection,
// or none, is left as it is. True when ours was released.
bool release_own_primary_selection();

}  // namespace quivra_desktop_lib::shell::gtk
