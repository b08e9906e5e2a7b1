#include "shell/gtk/sent_event_filter.hpp"

#include <gdk/gdkx.h>
#include <malloc.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include "support/rate_allowance.hpp"

// Xlib's interface for extensions, where the event conversions are set; it also defines min and
// max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace quivra_desktop_lib::shell::gtk {

namespace {

constexpr std::size_t index_of(SentEventClass kind) {
  return static_cast<std::size_t>(kind);
}

bool is_one_of(unsigned long atom, const auto& atoms) {
  return atom != 0 && std::ranges::find(atoms, atom) != atoms.end();
}

SentEventClass classify_message(unsigned long type, const SentEventAtoms& atoms) {
  if (type == 0) return SentEventClass::drop;
  if (type == atoms.wm_protocols) return SentEventClass::window_manager;
  if (type == atoms.frame_drawn || type == atoms.frame_timings) {
    return SentEventClass::frame_timing;
  }
  if (is_one_of(type, atoms.xdnd)) return SentEventClass::drag_and_drop;
  if (type == atoms.xembed) return SentEventClass::embedding;
  if (type == atoms.manager) return SentEventClass::manager;
  if (is_one_of(type, atoms.xim)) return SentEventClass::input_method;
  return SentEventClass::drop;
}

}  // namespace

SentEventClass classify_sent_event(const SentEventFacts& event, const SentEventAtoms& atoms) {
  // Another client may rewrite any property of any window, as fast as it likes. Of the shell's own
  // windows only the properties GDK, GTK and the tray follow are worth a notice; another client's
  // window (the root, a settings or tray manager, a requestor GTK sends a long selection to) is
  // followed for a reason, whatever its property.
  if (event.type == PropertyNotify && !event.sent) {
    return event.own_window && !is_one_of(event.atom, atoms.read_properties)
               ? SentEventClass::unread_property
               : SentEventClass::property_notice;
  }
  if (!event.sent) return SentEventClass::pass;
  switch (event.type) {
    // Real input never comes sent (XTEST input is real); only keys a tray host forwards to the
    // tray icon do.
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
    case FocusIn:
    case FocusOut:
      return SentEventClass::input;
    // A window manager that moves a framed window tells it so with a sent ConfigureNotify.
    case ConfigureNotify:
      return SentEventClass::configure;
    case ClientMessage:
      return classify_message(event.message_type, atoms);
    case SelectionNotify:
      // An owner answers with a sent SelectionNotify in the property it was asked for; GDK always
      // asks into GDK_SELECTION.
      return event.property == 0 || event.property == atoms.gdk_selection
                 ? SentEventClass::selection_answer
                 : SentEventClass::drop;
    // Everything else (PropertyNotify, selection requests and clears, exposures, map, unmap,
    // destroy and other structure notices, requests meant for a window manager, extension
    // events) is made by the server itself; a sent one is forged.
    default:
      return SentEventClass::drop;
  }
}

int sent_event_allowance(SentEventClass kind) {
  switch (kind) {
    // Close clicks, focus changes, a ping every few seconds; a sync request per frame of a
    // resize.
    case SentEventClass::window_manager:
      return 1024;
    // One or two per frame drawn, for each window.
    case SentEventClass::frame_timing:
      return 2048;
    // One per step of a window move.
    case SentEventClass::configure:
      return 1024;
    // A position message per pointer move of a drag, each waiting for the reply to the last.
    case SentEventClass::drag_and_drop:
      return 1024;
    // Focus and activation changes of the tray host.
    case SentEventClass::embedding:
      return 256;
    // Once when a tray host or settings daemon starts; each makes GTK grab the server and read
    // the newcomer's properties.
    case SentEventClass::manager:
      return 8;
    // Transport of an input method's messages, a few per key.
    case SentEventClass::input_method:
      return 1024;
    // One per conversion the toolkit asked for; a paste asks two or three.
    case SentEventClass::selection_answer:
      return 256;
    // Keys typed into the tray icon's menu, a press and a release each.
    case SentEventClass::input:
      return 256;
    case SentEventClass::pass:
    case SentEventClass::drop:
    case SentEventClass::unread_property:
    case SentEventClass::property_notice:
      return 0;
  }
  return 0;
}

namespace {

// Drops after which the drain starts: a backlog of a few thousand events is not worth a thread
// nor the walk through the heap.
constexpr std::uint64_t kDropsWorthDraining = 4096;
// A flood has ended once this long went by without a drop.
constexpr gint64 kQuietUs = G_USEC_PER_SEC;
// How long the drain waits for the connection before it looks whether the flood is over.
constexpr int kDrainPollMs = 100;

// Wire event codes: the core ones from the first to the last, and those of extensions.
constexpr int kFirstFiltered = KeyPress;
constexpr int kLastCore = LASTEvent - 1;
constexpr int kFirstExtension = 64;
constexpr int kWireCodes = 128;
// How far into Xlib's queue a notice looks for its twin; past that it is kept.
constexpr int kQueueLookedAt = 4096;

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// The rules' state is touched only where Xlib converts events of the toolkit's connection, under
// the display's lock (on the loop thread or the drain's); the counts are read from any thread.
struct FilterState {
  SentEventAtoms atoms;
  std::array<WireToEvent, kWireCodes> convert{};
  std::array<support::RateAllowance, kSentEventClasses> allowances{};
  std::array<std::atomic<std::uint64_t>, kSentEventClasses> dropped{};
  std::atomic<std::uint64_t> trims = 0;
  // Every event converted, every one kept and every one dropped: the drain tells by these what
  // it did and when the flood is over.
  std::atomic<std::uint64_t> converted = 0;
  std::atomic<std::uint64_t> kept = 0;
  std::atomic<std::uint64_t> drops = 0;
  std::uint64_t drops_since_drain = 0;
  bool installed = false;

  // The drain: asleep until a flood starts, then reading the connection until it has ended.
  Display* display = nullptr;
  std::mutex drain_mutex;
  std::condition_variable drain_wanted;
  bool draining = false;
};

FilterState& state() {
  // Never destroyed: the drain thread may still wait on it while the program exits.
  static FilterState* const instance = new FilterState;
  return *instance;
}

SentEventAtoms intern_atoms(Display* display) {
  const char* names[] = {"WM_PROTOCOLS",
                         "_NET_WM_FRAME_DRAWN",
                         "_NET_WM_FRAME_TIMINGS",
                         "_XEMBED",
                         "MANAGER",
                         "GDK_SELECTION",
                         "XdndEnter",
                         "XdndLeave",
                         "XdndPosition",
                         "XdndStatus",
                         "XdndFinished",
                         "XdndDrop",
                         "_XIM_XCONNECT",
                         "_XIM_PROTOCOL",
                         "_XIM_MOREDATA",
                         // GTK's conversions land here, a long one in chunks, each announced
                         // by a notice.
                         "GDK_SELECTION",
                         // GDK learns the server's time from the notice of a change it makes.
                         "GDK_TIMESTAMP_PROP",
                         // GDK reads these back on each notice.
                         "_NET_WM_STATE",
                         "_NET_WM_DESKTOP",
                         "_GTK_EDGE_CONSTRAINTS",
                         // The window manager's and the tray's; kept though nothing seen reads
                         // their notices.
                         "WM_STATE",
                         "_NET_FRAME_EXTENTS",
                         "_NET_WM_USER_TIME",
                         "_XEMBED_INFO"};
  constexpr int kCount = sizeof(names) / sizeof(names[0]);
  static_assert(kCount == 15 + std::tuple_size_v<decltype(SentEventAtoms::read_properties)>);
  Atom found[kCount] = {};
  XInternAtoms(display, const_cast<char**>(names), kCount, False, found);
  SentEventAtoms atoms{.wm_protocols = found[0],
                       .frame_drawn = found[1],
                       .frame_timings = found[2],
                       .xembed = found[3],
                       .manager = found[4],
                       .gdk_selection = found[5]};
  std::copy(found + 6, found + 12, atoms.xdnd.begin());
  std::copy(found + 12, found + 15, atoms.xim.begin());
  std::copy(found + 15, found + 24, atoms.read_properties.begin());
  return atoms;
}

// Xlib reads events off the connection only when asked: for GDK's loop, and in every round trip,
// where the connection takes in every event the server holds for us ahead of the reply (some 80
// bytes each) before Xlib converts any. Whenever the loop was busy or waiting elsewhere, a flood
// piles up in the server meanwhile, and the next round trip pulls all of it into memory at once:
// hundreds of megabytes from a second's backlog. While a flood lasts, the drain reads and converts
// the connection's events as they come, on a thread of its own, also while the loop waits in a
// round trip (Xlib lets another thread convert what the connection took in meanwhile), so the
// backlog stays a few reads long. Once a second has gone by without a drop, it gives the heap back
// and sleeps until the next flood.
void drain_until_quiet(FilterState& filter) {
  Display* display = filter.display;
  const int fd = ConnectionNumber(display);
  std::uint64_t drops = filter.drops.load(std::memory_order_relaxed);
  std::uint64_t kept = filter.kept.load(std::memory_order_relaxed);
  gint64 last_drop = g_get_monotonic_time();
  for (;;) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    const int polled = poll(&ready, 1, kDrainPollMs);
    if (polled < 0 && errno != EINTR) return;
    if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
    const std::uint64_t converted = filter.converted.load(std::memory_order_relaxed);
    // Under the display's lock, as Xlib's own callers: it reads what the connection holds and
    // converts each event, the filter dropping the flood's. A broken connection is GDK's to meet.
    LockDisplay(display);
    if ((display->flags & XlibDisplayIOError) == 0) _XEventsQueued(display, QueuedAfterFlush);
    const bool broken = (display->flags & XlibDisplayIOError) != 0;
    UnlockDisplay(display);
    if (broken) return;
    // The loop may sleep on a connection the drain has emptied: events kept for GDK wake it.
    if (const std::uint64_t now_kept = filter.kept.load(std::memory_order_relaxed);
        now_kept != kept) {
      kept = now_kept;
      g_main_context_wakeup(nullptr);
    }
    const gint64 now = g_get_monotonic_time();
    if (const std::uint64_t now_drops = filter.drops.load(std::memory_order_relaxed);
        now_drops != drops) {
      drops = now_drops;
      last_drop = now;
    } else if (now - last_drop >= kQuietUs) {
      return;
    }
    // Readable, yet nothing converted: the loop's round trip is reading the connection just now,
    // and converts what it read once its reply is in.
    if (polled > 0 && filter.converted.load(std::memory_order_relaxed) == converted) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

[[noreturn]] void run_drain() {
  FilterState& filter = state();
  for (;;) {
    {
      std::unique_lock lock(filter.drain_mutex);
      filter.drain_wanted.wait(lock, [&] { return filter.draining; });
    }
    drain_until_quiet(filter);
    // What a flood left behind (the events read ahead of Xlib, the work on those kept) is free
    // now, but the allocator keeps the pages unless asked to give them back.
    malloc_trim(0);
    filter.trims.fetch_add(1, std::memory_order_relaxed);
    {
      std::lock_guard lock(filter.drain_mutex);
      filter.draining = false;
    }
    // The next flood wakes the drain again after as many drops.
    LockDisplay(filter.display);
    filter.drops_since_drain = 0;
    UnlockDisplay(filter.display);
  }
}

void note_drop(FilterState& filter, SentEventClass kind) {
  filter.dropped[index_of(kind)].fetch_add(1, std::memory_order_relaxed);
  filter.drops.fetch_add(1, std::memory_order_relaxed);
  if (++filter.drops_since_drain == kDropsWorthDraining) {
    std::lock_guard lock(filter.drain_mutex);
    filter.draining = true;
    filter.drain_wanted.notify_one();
  }
}

// Whether the toolkit's connection made `window`: ids a connection makes share its base.
bool made_here(const Display* display, Window window) {
  return (window & ~display->resource_mask) == display->resource_base;
}

// Whether a notice of the same change to the same property of the same window still waits in
// Xlib's queue. Whoever takes that one from the queue reads the property later than this change,
// or, as GDK's wait for the server's time does, only needs a notice.
bool twin_waiting(const Display* display, const XPropertyEvent& notice) {
  int looked = 0;
  for (const _XQEvent* cell = display->head; cell != nullptr && looked < kQueueLookedAt;
       cell = cell->next, ++looked) {
    const XEvent& queued = cell->event;
    if (queued.type == PropertyNotify && queued.xproperty.window == notice.window &&
        queued.xproperty.atom == notice.atom && queued.xproperty.state == notice.state) {
      return true;
    }
  }
  return false;
}

// Whether the rules keep a converted event.
bool keep(FilterState& filter, const Display* display, const XEvent& event, int code) {
  const bool sent = event.xany.send_event != 0;
  if (!sent && code != PropertyNotify) return true;
  SentEventFacts facts{.type = code, .sent = sent};
  if (code == ClientMessage) facts.message_type = event.xclient.message_type;
  if (code == SelectionNotify) facts.property = event.xselection.property;
  if (code == PropertyNotify) {
    facts.atom = event.xproperty.atom;
    facts.own_window = made_here(display, event.xproperty.window);
  }
  const SentEventClass kind = classify_sent_event(facts, filter.atoms);
  if (kind == SentEventClass::pass) return true;
  if (kind == SentEventClass::property_notice) {
    if (!twin_waiting(display, event.xproperty)) return true;
  } else if (const int allowance = sent_event_allowance(kind);
             allowance > 0 &&
             filter.allowances[index_of(kind)].take(g_get_monotonic_time(), allowance)) {
    return true;
  }
  note_drop(filter, kind);
  return false;
}

// In Xlib's place: an event for which this returns False is not queued, and its queue cell is
// used again for the next one.
Bool filter_wire_event(Display* display, XEvent* event, xEvent* wire) {
  FilterState& filter = state();
  const int code = wire->u.u.type & 0x7f;
  filter.converted.fetch_add(1, std::memory_order_relaxed);
  if (!filter.convert[code](display, event, wire)) return False;
  if (!keep(filter, display, *event, code)) return False;
  filter.kept.fetch_add(1, std::memory_order_relaxed);
  return True;
}

}  // namespace

bool install_sent_event_filter() {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) return false;
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  FilterState& filter = state();
  // A second wrap would take this filter for Xlib's conversion.
  if (filter.installed) return true;
  filter.installed = true;
  filter.display = display;
  filter.atoms = intern_atoms(display);
  const auto wrap = [&](int code) {
    filter.convert[code] = XESetWireToEvent(display, code, filter_wire_event);
  };
  for (int code = kFirstFiltered; code <= kLastCore; ++code) {
    // A generic event cannot be sent, and has conversions of its own.
    if (code != GenericEvent) wrap(code);
  }
  // An extension that starts later puts its own conversion in place of this one.
  for (int code = kFirstExtension; code < kWireCodes; ++code) wrap(code);
  // Asleep until a flood; without it a flood is still filtered, only not read as it comes. Another
  // thread may read the display only where Xlib locks it (XInitThreads).
  if (display->lock_fns == nullptr) return true;
  try {
    std::thread(run_drain).detach();
  } catch (const std::system_error&) {
  }
  return true;
}

SentEventTally sent_event_tally() {
  const FilterState& filter = state();
  SentEventTally tally;
  for (std::size_t i = 0; i < kSentEventClasses; ++i) {
    tally.dropped[i] = filter.dropped[i].load(std::memory_order_relaxed);
  }
  tally.trims = filter.trims.load(std::memory_order_relaxed);
  return tally;
}

}  // namespace quivra_desktop_lib::shell::gtk
