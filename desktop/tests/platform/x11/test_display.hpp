#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace quivra_x11_test {

// Why the display tests cannot run here: no DISPLAY, a display that does not open, or one with a
// window manager (a real desktop, whose clipboard a test must never touch). Nothing when they can.
std::optional<std::string> gui_skip_reason();

// The display the tests use (DISPLAY, as xvfb-run sets it).
std::string test_display_name();

// Polls `done` every few milliseconds until it holds or `limit` passes; its last answer.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace quivra_x11_test
