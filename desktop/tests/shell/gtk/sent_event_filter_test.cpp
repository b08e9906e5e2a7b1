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

// In each event's facts, the first value is the X event type and the second whether it was sent.
// The third is a client message's type atom, and the fourth is the property named by a selection
// answer. Where given, the fifth is the atom of the changed property and the sixth whether the
// window is one of ours.
TEST(SentEventFilterTest, SentEventsAreKeptOnlyWhereSomethingReadsThem) {
  // The atoms are made-up numbers that differ from kJunk; 106 is both gdk_selection and the first
  // read property, so GDK's selection property counts as one that is read.
  const SentEventAtoms atoms{.wm_protocols = 101,
                             .frame_drawn = 102,
                             .frame_timings = 103,
                             .xembed = 104,
                             .manager = 105,
                             .gdk_selection = 106,
                             .xdnd = {110, 111, 112, 113, 114, 115},
                             .xim = {120, 121, 122},
                             .read_properties = {106, 130, 131, 132, 133, 134, 135, 136, 137}};
  // An atom that no field of `atoms` names.
  constexpr unsigned long kJunk = 200;
  // Marks the window whose property changed as one of ours.
  constexpr bool kOwn = true;
  using enum SentEventClass;
  struct Row {
    std::string name;
    SentEventFacts event;
    SentEventClass expected;
  };
  // Sent events are classed by their type and atom, or else dropped; unsent events mostly pass,
  // except property changes. For example, 115 is the last xdnd atom, so it gives drag_and_drop,
  // and 121 is an xim atom, so it gives input_method.
  const std::vector<Row> rows = {
      {"a property change the server reports", {PropertyNotify, false, 0, 0}, property_notice},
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
      {"a key forwarded by the tray host", {KeyPress, true, 0, 0}, input},
      {"a sent key release", {KeyRelease, true, 0, 0}, input},
      {"a sent click", {ButtonPress, true, 0, 0}, input},
      {"sent pointer motion", {MotionNotify, true, 0, 0}, input},
      {"a sent pointer entering", {EnterNotify, true, 0, 0}, input},
      {"a sent focus change", {FocusIn, true, 0, 0}, input},
      {"a real key", {KeyPress, false, 0, 0}, pass},
      {"real pointer motion", {MotionNotify, false, 0, 0}, pass},
      {"a junk property of our window rewritten", {PropertyNotify, false, 0, 0, kJunk, kOwn},
       unread_property},
      {"a chunk of a long paste into GDK's property", {PropertyNotify, false, 0, 0, 106, kOwn},
       property_notice},
      {"GDK's probe of the server's time", {PropertyNotify, false, 0, 0, 130, kOwn},
       property_notice},
      {"the window manager's state of our window", {PropertyNotify, false, 0, 0, 131, kOwn},
       property_notice},
      {"the tray icon's embedding info", {PropertyNotify, false, 0, 0, 137, kOwn},
       property_notice},
      {"a requestor taking a chunk GTK sent", {PropertyNotify, false, 0, 0, kJunk, !kOwn},
       property_notice},
      {"a forged notice of a property GDK reads", {PropertyNotify, true, 0, 0, 131, kOwn}, drop},
      {"a forged exposure", {Expose, true, 0, 0}, drop},
      {"a forged destroy notice", {DestroyNotify, true, 0, 0}, drop},
      {"a forged unmap notice", {UnmapNotify, true, 0, 0}, drop},
      {"a forged selection clear", {SelectionClear, true, 0, 0}, drop},
      {"a forged selection request", {SelectionRequest, true, 0, 0}, drop},
      {"a map request meant for a window manager", {MapRequest, true, 0, 0}, drop},
      {"a forged extension event", {87, true, 0, 0}, drop},
  };
  // Each row is traced by name, so a failing row reports which case it was.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(classify_sent_event(row.event, atoms), row.expected);
  }
  // Before the display has numbered the atoms, nothing counts as a known message or property.
  EXPECT_EQ(classify_sent_event({ClientMessage, true, 0, 0}, SentEventAtoms{}), drop);
  // With no atoms numbered yet, a property change on our own window still counts as unread rather
  // than as a property notice.
  EXPECT_EQ(classify_sent_event({PropertyNotify, false, 0, 0, 0, kOwn}, SentEventAtoms{}),
            unread_property);

  // Every kind kept by rate has a rate; the others have none.
  for (const SentEventClass kind : {window_manager, frame_timing, configure, drag_and_drop,
                                    embedding, manager, input_method, selection_answer, input}) {
    EXPECT_GT(sent_event_allowance(kind), 0) << static_cast<int>(kind);
  }
  // These four kinds get an allowance of zero.
  for (const SentEventClass kind : {pass, drop, unread_property, property_notice}) {
    EXPECT_EQ(sent_event_allowance(kind), 0) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
