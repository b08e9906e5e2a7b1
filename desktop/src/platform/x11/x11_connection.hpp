#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/client_shares.hpp"
#include "platform/x11/event_counts.hpp"
#include "platform/x11/window_masks.hpp"
#include "platform/x11/x11_atoms.hpp"

namespace quivra_desktop_lib::platform::x11 {

using SteadyTime = std::chrono::steady_clock::time_point;

// What the session does with an event as it is read: handles it `now` (who owns the selection,
// answers to our own requests), `later` in a batch after the events before it (requests for our
// item), or drops it unhandled.
enum class EventUse { drop, now, later };

// One Xlib connection with an unmapped window of its own that owns selections, and XFIXES owner
// notices for CLIPBOARD (selected on the root window, which no client can destroy). Events are
// read through XCB, each one sorted as it is read, so an event nobody uses costs a look and no
// memory however many arrive; a bounded backlog holds the ones handled later. Any client may
// destroy the window: the connection notices, and `renew_window` makes another. Not thread-safe:
// every call, from opening to destruction, is made by the one thread that owns it.
class Connection {
 public:
  // Opens `display_name`; the message names the display when it cannot be opened or lacks XFIXES.
  [[nodiscard]] static std::expected<std::unique_ptr<Connection>, std::string> open(
      const std::string& display_name);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display() const { return display_; }
  Window window() const { return window_; }
  Window root() const { return DefaultRootWindow(display_); }
  const Atoms& atoms() const { return atoms_; }
  AtomNames& atom_names() { return atom_names_; }
  // The events selected on every window, ours included.
  WindowMasks& masks() { return *masks_; }
  int xfixes_event_base() const { return xfixes_event_base_; }
  // Largest property a single request carries; bigger values go by INCR.
  std::size_t max_property_bytes() const { return max_property_bytes_; }
  // The client that made `window`: the id's bits outside the resource-id mask the server gave us
  // (it gives every connection the same one).
  ClientId client_of(Window window) const {
    return static_cast<ClientId>(window & ~static_cast<Window>(resource_id_mask_));
  }

  // Every event read goes to `sort`, and those it keeps to `handler` (now, or in batches of a
  // bounded size in the order they came, each batch followed by `after_batch`, told whether more
  // wait). Past thousands waiting, further events for later are dropped.
  void set_event_handler(std::function<void(XEvent&)> handler,
                         std::function<EventUse(const XEvent&)> sort,
                         std::function<void(bool more_waiting)> after_batch) {
    handler_ = std::move(handler);
    sort_ = std::move(sort);
    after_batch_ = std::move(after_batch);
  }
  // The timer of pending work (the next deadline, then the callback).
  void set_timer(std::function<std::optional<SteadyTime>()> next_deadline,
                 std::function<void(SteadyTime)> on_time) {
    next_deadline_ = std::move(next_deadline);
    on_time_ = std::move(on_time);
  }

  // Makes sure everything the server sent before this call has been read and sorted.
  void catch_up();
  // The reply to our request `sequence` (malloc'd, the caller frees it), the events before it read
  // and handled as they come; null on an error or a broken connection. Not from within a handler.
  void* await_reply(unsigned int sequence);
  // Sorts what the library has read already, without reading more, up to the first event that
  // `matches` (true, and the rest stays unread).
  bool take_arrived(const std::function<bool(const XEvent&)>& matches);
  // Handles the waiting events `which` picks, in their order, ahead of the rest.
  void handle_waiting(const std::function<bool(const XEvent&)>& which);
  // Waits for the first event that `matches` (copied to `out`) until `deadline`; false on timeout
  // or when our window is lost. Meant for answers to our own requests, which come in a round
  // trip: meanwhile only events for now are handled.
  bool wait_for(const std::function<bool(const XEvent&)>& matches, SteadyTime deadline,
                XEvent& out);
  // Handles events until `done` holds or the time `deadline` names passes (both asked again after
  // every batch, so it may move); `done`'s last answer.
  bool wait_until(const std::function<bool()>& done, const std::function<SteadyTime()>& deadline);
  // Reads for a bounded while, handles at most one batch, then runs `settle` and the timer;
  // sleeps only when nothing is left to read or handle, until the server sends something,
  // `wake_fd` becomes readable or the timer is due.
  void wait_idle(int wake_fd, const std::function<void()>& settle);

  // A fresh server timestamp for selection ownership: the time of a zero-length replacement of a
  // property of our window, whatever another client did to that property. None when the server
  // does not answer within `timeout` or our window is lost; never an old time.
  std::optional<Time> server_time(std::chrono::milliseconds timeout);

  // The window that owns `selection` now; None when none does or the connection failed. A round
  // trip whose events wait in the library's queue until read: safe within a handler.
  Window selection_owner(Atom selection);
  // Our window was destroyed (its DestroyNotify, or an error naming it, came in).
  bool window_lost() const { return window_lost_; }
  // A new window in place of a lost one; false when the server made none.
  bool renew_window();
  // Whether the connection to the display broke; nothing more is read then.
  bool broken() const;
  const EventCounts& counts() const { return counts_; }

  // The library keeps the last bytes it received and sent in fixed buffers of its own, long after
  // they were handed over. These overwrite them: the input buffer after another client's
  // clipboard data came in, the output buffer after ours went out.
  void scrub_input_buffer();
  void scrub_output_buffer();

 private:
  Connection() = default;
  enum class Read { idle, more, matched };
  // Reads and sorts at most `budget` events, the socket's too; `matched` stops at the first event
  // `matches` picks (copied to `out`).
  Read receive(std::size_t budget, const std::function<bool(const XEvent&)>* matches, XEvent* out);
  // Sorts one event the library read; true when `matches` picks it (copied to `out`). Frees it.
  bool take(xcb_generic_event_t* raw, const std::function<bool(const XEvent&)>* matches,
            XEvent* out);
  void note_error(const xcb_generic_error_t& error);
  void handle_batch();
  void run_timer();
  void poll_for(int extra_fd, std::optional<SteadyTime> until);
  bool make_window();
  bool make_scrub_pixmap();
  // Gives memory back once a flood has ended.
  void trim_after_flood();

  Display* display_ = nullptr;
  Window window_ = None;
  bool window_lost_ = false;
  // A depth-1 pixmap of fixed size read back whole to overwrite the input buffer; no client can
  // resize it, as any could a property.
  std::uint32_t scrub_pixmap_ = 0;
  Atoms atoms_;
  AtomNames atom_names_;
  std::unique_ptr<WindowMasks> masks_;
  int xfixes_event_base_ = 0;
  std::size_t max_property_bytes_ = 0;
  std::uint32_t resource_id_mask_ = 0;
  std::function<void(XEvent&)> handler_;
  std::function<EventUse(const XEvent&)> sort_;
  std::function<void(bool)> after_batch_;
  std::deque<XEvent> backlog_;
  // The first event of the library's queue, taken out of it to learn that it is not empty.
  xcb_generic_event_t* peeked_ = nullptr;
  // Events read in the second that began at `window_start_`, and whether a flood's memory waits to
  // be given back.
  SteadyTime window_start_;
  std::size_t read_in_window_ = 0;
  bool trim_pending_ = false;
  EventCounts counts_;
  std::function<std::optional<SteadyTime>()> next_deadline_;
  std::function<void(SteadyTime)> on_time_;
};

}  // namespace quivra_desktop_lib::platform::x11
