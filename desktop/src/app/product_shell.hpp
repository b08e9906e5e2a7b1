#pragma once

#include <expected>
#include <memory>
#include <string>

#include "app/application_context.hpp"
#include "environment.hpp"
#include "quivra_core/clock.hpp"
#include "shell/window_shell.hpp"

namespace quivra_desktop_lib::app {

// The window shell of the shipped program: initialises the GUI toolkit and creates the context's
// windows. Defined by the GTK backend; `run` is its only caller.
[[nodiscard]] std::expected<std::shared_ptr<shell::WindowShell>, std::string> make_product_shell(
    const ApplicationContext& context, const Environment& environment,
    std::shared_ptr<const quivra_core::Clock> clock);

}  // namespace quivra_desktop_lib::app
