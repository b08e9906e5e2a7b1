#pragma once

#include <optional>
#include <string_view>

typedef struct _GtkWidget GtkWidget;

// How a transparent window's element comes in on a compositing screen. The page's own entry
// motion (a fade-in from nothing, rising into place) would cost WebKit a whole page update per
// frame; the page hands it over instead, and the window fades in (its opacity, which the
// compositor blends) and rises into place (moved each frame) over the same time and timing curve.
// A scale the motion has as well is left out: a window does not scale.
namespace quivra_desktop_lib::shell::gtk {

struct Entrance {
  double duration_ms = 0;
  // How far below its place the element starts, in logical pixels.
  double rise = 0;
  // The timing curve: the cubic Bézier from (0,0) to (1,1) through (x1,y1) and (x2,y2).
  double x1 = 0;
  double y1 = 0;
  double x2 = 1;
  double y2 = 1;
};

// The "entrance" of an element box answer (see element_box_script); none when absent, malformed
// or implausible.
[[nodiscard]] std::optional<Entrance> read_entrance(std::string_view json);

// How far the entrance has come `since_ms` after it started: 0 to 1 along its timing curve.
[[nodiscard]] double entrance_progress(const Entrance& entrance, double since_ms);

// Loop thread. Brings the window in by `entrance`, from fully transparent at its place; replaces
// an entrance still running.
void start_entrance(GtkWidget* window, const Entrance& entrance);

// Loop thread. Ends a running entrance with the window back at its place. Its opacity stays as
// it is: the caller hides or veils it.
void stop_entrance(GtkWidget* window);

}  // namespace quivra_desktop_lib::shell::gtk
