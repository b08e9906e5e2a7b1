// Which sent events the shell keeps, and the allowance of those it keeps.
#include "shell/gtk/sent_event_filter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/X.h>

namespace quivra_desktop_lib::shell::gtk {
namespace {

TEST(SentEventFilterTest, SentEventsAreKeptOnlyWhereSomethingReadsThem) {
  const SentEventAtoms atoms{.wm_protocols = 101,
                             .frame_drawn = 102,
                             .frame_timings = 103,
                             .xembed = 104,
                             .manager = 105,
                             .gdk_selection = 106,
                             .xdnd = {110, 111, 112, 113, 114, 115},
                             .xim = {120, 121, 122}};
  constexpr unsigned long kJunk = 200;
  using enum SentEventClass;
  struct Row {
    std::string name;
    SentEventFacts event;
    SentEventClass expected;
  };
  const std::vector<Row> rows = {
      {"a property change the server reports", {PropertyNotify, false, 0, 0}, pass},
      {"the server's refusal for a selection without owner", {SelectionNotify, false, 0, 0}, pass},
      {"a forged property change", {PropertyNotify, true, 0, 0}, drop},
      {"a junk client message", {ClientMessage, true, kJunk, 0}, drop},
      {"a client message without a type", {ClientMessage, true, 0, 0}, drop},
      {"window-manager protocols", {ClientMessage, true, 101, 0}, window_manager},
      {"a frame drawn", {ClientMessage, true, 102, 0}, frame_timing},
      {"frame timings", {ClientMessage, true, 103, 0}, frame_timing},
      {"a drag entering", {ClientMessage, true, 110, 0}, drag_and_drop},
      {"a drop", {ClientMessage, true, 115, 0}, drag_and_drop},
      {"the tray host's embedding", {ClientMessage, true, 104, 0}, embedding},
      {"a tray host starting", {ClientMessage, true, 105, 0}, manager},
      {"an input method's transport", {ClientMessage, true, 121, 0}, input_method},
      {"an answer in GDK's property", {SelectionNotify, true, 0, 106}, selection_answer},
      {"a refused conversion", {SelectionNotify, true, 0, 0}, selection_answer},
      {"an answer in a property GDK never asks into", {SelectionNotify, true, 0, kJunk}, drop},
      {"the window manager's configure notice", {ConfigureNotify, true, 0, 0}, configure},
      {"a key forwarded by the tray host", {KeyPress, true, 0, 0}, pass},
      {"a sent click", {ButtonPress, true, 0, 0}, pass},
      {"a sent focus change", {FocusIn, true, 0, 0}, pass},
      {"a forged exposure", {Expose, true, 0, 0}, drop},
      {"a forged destroy notice", {DestroyNotify, true, 0, 0}, drop},
      {"a forged unmap notice", {UnmapNotify, true, 0, 0}, drop},
      {"a forged selection clear", {SelectionClear, true, 0, 0}, drop},
      {"a forged selection request", {SelectionRequest, true, 0, 0}, drop},
      {"a map request meant for a window manager", {MapRequest, true, 0, 0}, drop},
      {"a forged extension event", {87, true, 0, 0}, drop},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(classify_sent_event(row.event, atoms), row.expected);
  }
  // Before the display has numbered the atoms, nothing counts as a known message.
  EXPECT_EQ(classify_sent_event({ClientMessage, true, 0, 0}, SentEventAtoms{}), drop);
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
