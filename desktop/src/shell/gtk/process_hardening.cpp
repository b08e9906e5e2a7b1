/*
 * Turns off core files and marks the process undumpable. Both steps are attempted even when the
 * first one fails.
 */
#include "shell/gtk/process_hardening.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace quivra_desktop_lib::shell::gtk {

bool harden_process() noexcept {
  const rlimit no_core{0, 0};
  const bool core_off = setrlimit(RLIMIT_CORE, &no_core) == 0;
  const bool undumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return core_off && undumpable;
}

}  // namespace quivra_desktop_lib::shell::gtk
