#pragma once

#include "app_handle.hpp"

namespace quivra_desktop_lib::app {

// Brings the workbench forward: unminimises, shows and focuses `main`, in that order. Does
// nothing without a `main` window; the shell drops its own failures.
void focus_main_window(const AppHandle& app);

}  // namespace quivra_desktop_lib::app
