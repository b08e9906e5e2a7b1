#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;

// How a transparent window appears: it is mapped invisible, its page reports the box of the one
// element it shows once that element is drawn, and only then does the window become visible. On a
// screen without a compositor the window is cut to that box, as its transparent parts would show
// black there.
namespace quivra_desktop_lib::shell::gtk {

// A page element's layout box in its window, in logical pixels, with its corner radius.
struct ElementBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double radius = 0;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// What becomes of the entry motion of the element a window shows.
enum class EntryMotion {
  // The page plays it (a compositor blends it over the screen).
  kPlayed,
  // It ends at once: a screen that does not blend cannot show it fade in.
  kEnded,
  // The window plays it, when the page's motion is one it can (see window_entrance.hpp); else
  // the page does.
  kHandedOver,
};

// An async function body for the window's page: waits until the element `selector` names is one it
// has not reported before (at most about 1.5 s, then takes the one there), deals with its entry
// motion as `motion` says, lets three frames be drawn, and returns its box as drawn, as JSON, with
// the "entrance" handed over if any; null when the page has no such element. An element replaced
// meanwhile gives way to the one replacing it.
[[nodiscard]] std::string element_box_script(std::string_view selector, EntryMotion motion);

// The script's answer; none for null, malformed or empty boxes.
[[nodiscard]] std::optional<ElementBox> read_element_box(std::string_view json);

// The whole pixels inside the box's rounded rectangle, as rows merged where they are alike, so a
// window cut to them shows no pixel of the corners the page left transparent.
[[nodiscard]] std::vector<PixelRect> rounded_box_pixels(const ElementBox& box);

// Loop thread. Whether the window's screen blends windows with what lies below them.
[[nodiscard]] bool screen_is_composited(GtkWidget* window);

// Loop thread. Hides the mapped window so that its page keeps drawing: fully transparent where a
// compositor blends windows, else cut to its middle pixel (a window with nothing left on screen
// counts as obscured, and its page would stop drawing), which shows the colour the screen had there
// until the page draws over it.
void veil_window(GtkWidget* window);

// Loop thread. Makes the window visible: whole on a compositing screen or without `box`, else only
// `box`. One that `fades_in` stays transparent on a compositing screen, for its entrance to bring
// in.
void unveil_window(GtkWidget* window, const std::optional<ElementBox>& box, bool fades_in);

}  // namespace quivra_desktop_lib::shell::gtk
