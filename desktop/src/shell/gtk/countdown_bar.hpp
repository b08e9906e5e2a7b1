#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/window_reveal.hpp"

typedef struct _GtkWidget GtkWidget;

// A shown element's countdown bar, drawn by the shell. The page's own countdown (a CSS animation
// shrinking a bar linearly over seconds) would cost WebKit a full page update per frame: a shared
// bitmap mapped and unmapped in both processes each time, and a redraw in the program. The page
// hands the running bar over once the element has settled and ends its animation; the X server then
// shows the rest of it, as two child windows of solid colour, one moved each frame.
namespace quivra_desktop_lib::shell::gtk {

// What the page handed over, in the window's logical pixels.
// A colour with channels 0..1, not premultiplied.
struct BarColour {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

struct CountdownBar {
  // The bar at full width: its container's box, the bar's height from the container's top.
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  // The rounded box that clips it (the shown element inside its border).
  ElementBox clip;
  // The bar's colour, and what the page shows where the bar has left: its track over the
  // element's background.
  BarColour colour;
  BarColour track;
  // The countdown's whole length, and how much of it had run at the hand-over.
  double duration_ms = 0;
  double elapsed_ms = 0;
};

// An async function body for the window's page: waits until the element it reported last (see
// element_box_script) has ended its own animations, then takes over the running countdown of the
// bar `bar_selector` names inside it: a single linear animation, filling forwards, that shrinks
// the bar to nothing, in a track of solid colour straight on the element's solid background. Ends
// the page's animation and returns the bar as JSON; null when there is no such bar or its
// countdown is not one the shell draws the same (the page then keeps its own).
[[nodiscard]] std::string countdown_handover_script(std::string_view bar_selector);

// The script's answer; none for null, malformed, ended or implausible bars.
[[nodiscard]] std::optional<CountdownBar> read_countdown_bar(std::string_view json);

// The bar's right edge in whole pixels, `since_ms` after the hand-over; its left edge when the
// countdown has run out. Edges snap to the nearest pixel as the page's layout does.
[[nodiscard]] int countdown_right_edge(const CountdownBar& bar, double since_ms);

// Loop thread. Shows `bar` over the window's page from now on, shrinking each frame, until it
// runs out or stop_countdown; replaces a countdown already running. X11 windows only.
void start_countdown(GtkWidget* window, const CountdownBar& bar);

// Loop thread. Whether the window shows a countdown still shrinking; one whose connection another
// client ended, or that ran out, does not.
[[nodiscard]] bool countdown_stepping(GtkWidget* window);

// Loop thread. Takes the countdown off the window, if it has one.
void stop_countdown(GtkWidget* window);

}  // namespace quivra_desktop_lib::shell::gtk
