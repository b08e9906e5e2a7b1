#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/window_records.hpp"
#include "shell/tray.hpp"

namespace quivra_desktop_lib::app {

// What the shell is built from: the windows it creates at start, in order, and the icon of the
// windows and the tray.
struct ApplicationContext {
  std::vector<app::WindowRecord> windows;
  std::optional<shell::TrayIcon> default_icon;
};

// Generates the context; may throw, which ends start-up.
using ContextBuilder = std::function<ApplicationContext()>;

// The product's context: the configured windows and the default icon.
[[nodiscard]] ApplicationContext product_context();

}  // namespace quivra_desktop_lib::app
