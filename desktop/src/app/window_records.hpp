#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "shell/window_shell.hpp"

namespace quivra_desktop_lib::app {

using shell::LogicalSize;

// One window the shell creates at start-up. Every window is centred on its screen at creation and
// has no position, maximum size or overflow rule.
struct WindowRecord {
  std::string_view label;
  // Page address within the application, resolved against the embedded front end.
  std::string_view url;
  std::string_view title;
  // Logical points.
  LogicalSize size;
  std::optional<LogicalSize> min_size;
  bool resizable = true;
  bool focused = true;
  // The window and its web view draw no background of their own.
  bool transparent = false;
  // For a transparent window: the page element (a CSS selector) the window shows. Each time the
  // window is shown it stays invisible until its page has drawn that element anew; on a screen
  // that cannot blend windows it is then cut to the element's box. Empty: shown as it is.
  std::string_view shows_only = {};
  // For such an element: its countdown bar (a CSS selector inside it), which the shell paints
  // itself once the element has settled, sparing the page a full update for every frame.
  std::string_view countdown = {};
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  // The same in every window.
  bool centered = true;
  bool file_drop = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focusable = true;
};

// `main`, `hud` and `toast`, in creation order. The records live for the whole program.
[[nodiscard]] std::span<const WindowRecord> window_records() noexcept;

// The record with this label, or none.
[[nodiscard]] std::optional<WindowRecord> find_window(std::string_view label) noexcept;

}  // namespace quivra_desktop_lib::app
