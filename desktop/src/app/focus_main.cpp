/*
 * Brings the main window forward through the shell, skipping every step when no window labelled
 * main exists.
 */
#include "app/focus_main.hpp"

namespace quivra_desktop_lib::app {

void focus_main_window(const AppHandle& app) {
  shell::WindowShell& windows = app.shell();
  if (!windows.window_exists("main")) return;
  windows.unminimize("main");
  windows.show("main");
  windows.set_focus("main");
}

}  // namespace quivra_desktop_lib::app
