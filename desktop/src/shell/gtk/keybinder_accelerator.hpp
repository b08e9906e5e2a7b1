#pragma once

#include <string>

#include "shell/accelerator.hpp"

namespace quivra_desktop_lib::shell::gtk {

// The keybinder/GTK form of an accelerator: "<Ctrl><Shift>V", "<Alt>Page_Up", "<Super>grave".
[[nodiscard]] std::string keybinder_accelerator(const Accelerator& accelerator);

}  // namespace quivra_desktop_lib::shell::gtk
