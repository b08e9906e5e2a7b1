#pragma once

namespace quivra_desktop_lib::shell::gtk {

// Keeps real values out of crash files: no core dumps, and the process is not dumpable (nor
// traceable) by other processes of the user. Returns false when either step failed.
bool harden_process() noexcept;

}  // namespace quivra_desktop_lib::shell::gtk
