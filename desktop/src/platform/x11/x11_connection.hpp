#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/window_masks.hpp"
#include "platform/x11/x11_atoms.hpp"

namespace quivra_desktop_lib::platform::x11 {

using SteadyTime = std::chrono::steady_clock::time_point;

// One Xlib connection with an unmapped window of its own that owns selections, receives their
// conversions and the XFIXES owner notifications. Not thread-safe: every call, from opening to
// destruction, is made by the one thread that owns it.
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
  // The events selected on every window, ours included: PropertyChangeMask on our window is held
  // for `server_time`.
  WindowMasks& masks() { return *masks_; }
  int xfixes_event_base() const { return xfixes_event_base_; }
  // Largest property a single request carries; bigger values go by INCR.
  std::size_t max_property_bytes() const { return max_property_bytes_; }

  // Events nobody waits for go to `handler`: those `urgent` picks as soon as they are received
  // (who owns the selection, answers to our own requests), the others in batches of a bounded
  // size, in the order they came, each batch followed by `after_batch`. Once thousands wait,
  // further events that `droppable` picks are dropped unhandled.
  void set_event_handler(std::function<void(XEvent&)> handler,
                         std::function<bool(const XEvent&)> urgent,
                         std::function<bool(const XEvent&)> droppable,
                         std::function<void()> after_batch) {
    handler_ = std::move(handler);
    urgent_ = std::move(urgent);
    droppable_ = std::move(droppable);
    after_batch_ = std::move(after_batch);
  }
  // The timer of pending work (the next deadline, then the callback).
  void set_timer(std::function<std::optional<SteadyTime>()> next_deadline,
                 std::function<void(SteadyTime)> on_time) {
    next_deadline_ = std::move(next_deadline);
    on_time_ = std::move(on_time);
  }

  // Makes sure everything the server sent before this call has arrived and handles the urgent
  // events among it; the others wait for the next batches, so a backlog costs a look at each
  // event, not its handling.
  void catch_up();
  // Waits for the first event that `matches` (copied to `out`) until `deadline`; false on timeout.
  // Meant for answers to our own requests, which come in a round trip: meanwhile only urgent
  // events are handled, so a backlog of other clients' requests does not hold up our own write.
  bool wait_for(const std::function<bool(const XEvent&)>& matches, SteadyTime deadline,
                XEvent& out);
  // Handles events until `done` holds or the time `deadline` names passes (both asked again after
  // every batch, so it may move); `done`'s last answer.
  bool wait_until(const std::function<bool()>& done, const std::function<SteadyTime()>& deadline);
  // Handles at most one batch of events, then runs `settle` and the timer; sleeps only when no
  // event is left, until the server sends something, `wake_fd` becomes readable or the timer is
  // due. What `settle` receives itself cuts the sleep short.
  void wait_idle(int wake_fd, const std::function<void()>& settle);
  // A server timestamp for selection ownership (a zero-length append on the own window); the last
  // known one when the server does not answer within `timeout`.
  Time server_time(std::chrono::milliseconds timeout);

  // The library keeps the last bytes it received and sent in fixed buffers of its own, long after
  // they were handed over. These overwrite them with zeros: the input buffer after another
  // client's clipboard data came in, the output buffer after ours went out.
  void scrub_input_buffer();
  void scrub_output_buffer();

 private:
  Connection() = default;
  // Reads what the server has sent and takes it in, up to the first event that `matches`.
  bool receive(const std::function<bool(const XEvent&)>* matches, XEvent* out);
  // Takes the first `count` events of the library's queue: the first that `matches` goes to
  // `out` (true, and the rest stays), urgent ones are handled, the others wait in `backlog_`
  // unless it is full and they are droppable.
  bool take_queued(int count, const std::function<bool(const XEvent&)>* matches, XEvent* out);
  void handle_batch();
  void run_timer();
  void poll_for(int extra_fd, std::optional<SteadyTime> until);

  Display* display_ = nullptr;
  Window window_ = None;
  Atoms atoms_;
  AtomNames atom_names_;
  std::unique_ptr<WindowMasks> masks_;
  int xfixes_event_base_ = 0;
  std::size_t max_property_bytes_ = 0;
  Time last_time_ = CurrentTime;
  std::function<void(XEvent&)> handler_;
  std::function<bool(const XEvent&)> urgent_;
  std::function<bool(const XEvent&)> droppable_;
  std::function<void()> after_batch_;
  std::deque<XEvent> backlog_;
  std::function<std::optional<SteadyTime>()> next_deadline_;
  std::function<void(SteadyTime)> on_time_;
};

}  // namespace quivra_desktop_lib::platform::x11
