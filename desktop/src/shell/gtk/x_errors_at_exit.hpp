#pragma once

// While the shell winds down, windows go away under GTK: a tray host drops the icon's embedding,
// a window manager its frame, while GTK still has events of theirs to handle or requests to send.
// An X error for such a window is fatal to a GTK program, and would turn a clean quit into exit
// status 1. These keep such errors from ending the program from the exit request to the end of
// the clean-up.
namespace quivra_desktop_lib::shell::gtk {

// Loop thread. From now on X errors on the shell's display are dropped; false without an X
// display, when there is nothing to release.
[[nodiscard]] bool hold_x_errors();

// Loop thread. Waits for the display's answers to everything sent so far, drops their errors,
// and ends `holds` earlier holds.
void release_x_errors(int holds);

}  // namespace quivra_desktop_lib::shell::gtk
