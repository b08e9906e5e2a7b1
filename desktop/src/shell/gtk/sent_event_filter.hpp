#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Any X client can send any event to any window (XSendEvent), and the shell's windows are easy to
// find. GDK turns every event it reads into a GdkEvent, and some into round trips (a
// PropertyNotify of _NET_WM_STATE makes it read the property back); and every event Xlib reads
// ahead of GDK, as it does in each of those round trips, takes a cell of Xlib's event queue,
// which Xlib keeps for reuse and never frees. A flood of sent events thus kept the loop busy long
// after it ended and left hundreds of megabytes behind. The sent-event filter drops, as Xlib
// reads them off the toolkit's connection, the sent events nothing in the shell, GTK or the tray
// reads, and lets those they do read through at a rate no real sender comes near.
//
// Property notices need no forger: any client may rewrite a property of any window as fast as it
// can, and the server tells the window's client each time. The filter drops the real notices of
// properties of the shell's own windows that nothing reads, and holds back a notice while an
// identical one (window, property, change) still waits in Xlib's queue: whoever reads that one
// reads the property as it is by then, so the later one says nothing new.
namespace quivra_desktop_lib::shell::gtk {

// What becomes of an event.
enum class SentEventClass : std::uint8_t {
  // Not sent and not a property notice: left to GDK.
  pass,
  // Sent, and nothing reads it: dropped.
  drop,
  // Read by GDK, GTK or Xlib, and kept within the class's allowance (sent_event_allowance).
  window_manager,    // WM_PROTOCOLS: close, take focus, ping, sync request
  frame_timing,      // _NET_WM_FRAME_DRAWN, _NET_WM_FRAME_TIMINGS from a compositing manager
  configure,         // the window manager's synthetic ConfigureNotify after a move
  drag_and_drop,     // the Xdnd messages
  embedding,         // XEMBED, between the tray icon and its host
  manager,           // MANAGER: a tray host or settings daemon has started
  input_method,      // XIM transport messages
  selection_answer,  // SelectionNotify answering a conversion of the toolkit's
  input,             // keys, pointer and focus; only a tray host forwarding keys sends them
  // A real notice of a property of one of the shell's own windows that nothing reads: dropped.
  unread_property,
  // Any other real property notice: kept unless an identical one still waits to be read.
  property_notice,
};
inline constexpr std::size_t kSentEventClasses = 13;

// The atoms the rules name, as the display numbers them.
struct SentEventAtoms {
  unsigned long wm_protocols = 0;
  unsigned long frame_drawn = 0;
  unsigned long frame_timings = 0;
  unsigned long xembed = 0;
  unsigned long manager = 0;
  // The property GDK names in every conversion it asks for.
  unsigned long gdk_selection = 0;
  std::array<unsigned long, 6> xdnd{};
  std::array<unsigned long, 3> xim{};
  // The properties of the shell's own windows whose notices GDK, GTK or the tray read.
  std::array<unsigned long, 9> read_properties{};
};

// The parts of an event the rules read.
struct SentEventFacts {
  int type = 0;  // the X event type
  bool sent = false;
  // ClientMessage: the message type.
  unsigned long message_type = 0;
  // SelectionNotify: the property the answer is in; 0 (None) for a refusal.
  unsigned long property = 0;
  // PropertyNotify: the property, and whether the window is one the toolkit's connection made.
  unsigned long atom = 0;
  bool own_window = false;
};

// The class of an event. Pure.
[[nodiscard]] SentEventClass classify_sent_event(const SentEventFacts& event,
                                                 const SentEventAtoms& atoms);

// How many events a second a kept class lets through, in bursts of as many; 0 for the others.
[[nodiscard]] int sent_event_allowance(SentEventClass kind);

// What the filter did since it was installed.
struct SentEventTally {
  // Dropped events, by class (a kept class counts those past its allowance).
  std::array<std::uint64_t, kSentEventClasses> dropped{};
  // Times the heap was given back to the system after a flood.
  std::uint64_t trims = 0;
};

// Loop thread, once GTK has opened the display: puts the filter in front of Xlib's conversion of
// every event type a sent event can forge, on the toolkit's connection. From the first thousands
// of drops until a second without one, a thread of the filter's reads and converts the
// connection's events as they come, so no backlog piles up while the loop is busy; then freed
// heap memory goes back to the system, once. Nothing wakes an idle program. False without an X11
// display. Call once.
bool install_sent_event_filter();

// Any thread.
[[nodiscard]] SentEventTally sent_event_tally();

}  // namespace quivra_desktop_lib::shell::gtk
