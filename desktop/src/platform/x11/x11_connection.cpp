#include "platform/x11/x11_connection.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/x11/x11_errors.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// Room for the ChangeProperty request header within the server's request limit.
constexpr std::size_t kRequestHeaderBytes = 64;
// Values above this go by INCR even when the server would take more in one request, so readers
// with small buffers keep up.
constexpr std::size_t kMaxSingleProperty = 256 * 1024;
// libxcb reads into a 4 KB buffer and copies requests into a 16 KB one. A reply of zeros larger
// than the input buffer fills it end to end once all of it has arrived; a request of zeros that
// just fits the output buffer (empty once flushed) is copied there whole.
constexpr std::size_t kScrubReplyBytes = 8192;
constexpr std::size_t kOutputBufferBytes = 16384;
constexpr std::size_t kChangePropertyHeaderBytes = 24;
constexpr std::chrono::milliseconds kScrubWait{500};
// Events handled in one go before the thread turns to its queued work again: enough that a
// backlog is answered with one flush and one scrub per batch, few enough that the work waits a
// few milliseconds at most.
constexpr std::size_t kBatchEvents = 256;
constexpr std::chrono::milliseconds kBatchTime{5};
// Events waiting for their batch. Beyond them a flood costs a look at each event and no memory
// (an answer would cost the server as much again, and refusals sent in bulk cost more).
constexpr std::size_t kMaxBacklog = 16384;

int milliseconds_until(std::optional<SteadyTime> until) {
  if (!until) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

}  // namespace

std::expected<std::unique_ptr<Connection>, std::string> Connection::open(
    const std::string& display_name) {
  std::unique_ptr<Connection> connection(new Connection());
  connection->display_ = XOpenDisplay(display_name.c_str());
  if (connection->display_ == nullptr) {
    return std::unexpected("Quivra could not open the X11 display \"" + display_name + "\".");
  }
  Display* display = connection->display_;
  absorb_errors_of(display);
  int error_base = 0;
  int major = 5;
  int minor = 0;
  if (!XFixesQueryExtension(display, &connection->xfixes_event_base_, &error_base) ||
      !XFixesQueryVersion(display, &major, &minor)) {
    return std::unexpected("The X11 display \"" + display_name +
                           "\" lacks the XFIXES extension Quivra needs to follow the clipboard.");
  }
  if (!intern_atoms(display, connection->atoms_)) {
    return std::unexpected("Quivra could not set up the X11 display \"" + display_name + "\".");
  }
  const auto request_bytes = static_cast<std::size_t>(XMaxRequestSize(display)) * 4;
  connection->max_property_bytes_ =
      std::min(request_bytes - kRequestHeaderBytes, kMaxSingleProperty);
  connection->window_ =
      XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
  connection->masks_ = std::make_unique<WindowMasks>(display);
  connection->masks_->hold(connection->window_, PropertyChangeMask);
  XFixesSelectSelectionInput(display, connection->window_, connection->atoms_.clipboard,
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  const std::string zeros(kScrubReplyBytes, '\0');
  XChangeProperty(display, connection->window_, connection->atoms_.buffer_scrub, XA_CARDINAL, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(zeros.data()),
                  static_cast<int>(zeros.size()));
  XSync(display, False);
  return connection;
}

Connection::~Connection() {
  if (display_ == nullptr) return;
  if (window_ != None) XDestroyWindow(display_, window_);
  XSync(display_, False);
  stop_absorbing_errors_of(display_);
  XCloseDisplay(display_);
}

void Connection::catch_up() {
  XSync(display_, False);
  take_queued(XEventsQueued(display_, QueuedAfterReading), nullptr, nullptr);
}

bool Connection::receive(const std::function<bool(const XEvent&)>* matches, XEvent* out) {
  return take_queued(XEventsQueued(display_, QueuedAfterFlush), matches, out);
}

bool Connection::take_queued(int count, const std::function<bool(const XEvent&)>* matches,
                             XEvent* out) {
  // Counted first: what handling urgent events reads meanwhile comes after them anyway.
  for (; count > 0 && XEventsQueued(display_, QueuedAlready) > 0; --count) {
    XEvent event;
    XNextEvent(display_, &event);
    if (matches != nullptr && (*matches)(event)) {
      *out = event;
      return true;
    }
    if (urgent_ && urgent_(event)) {
      if (handler_) handler_(event);
    } else if (backlog_.size() < kMaxBacklog || !droppable_ || !droppable_(event)) {
      backlog_.push_back(event);
    }
  }
  return false;
}

void Connection::handle_batch() {
  if (backlog_.empty()) return;
  const SteadyTime until = std::chrono::steady_clock::now() + kBatchTime;
  for (std::size_t handled = 0; handled < kBatchEvents && !backlog_.empty(); ++handled) {
    XEvent event = backlog_.front();
    backlog_.pop_front();
    if (handler_) handler_(event);
    if (std::chrono::steady_clock::now() >= until) break;
  }
  if (after_batch_) after_batch_();
}

bool Connection::wait_for(const std::function<bool(const XEvent&)>& matches, SteadyTime deadline,
                          XEvent& out) {
  for (;;) {
    // Only urgent events are handled meanwhile: the others wait for the batches after this.
    if (receive(&matches, &out)) return true;
    run_timer();
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::optional<SteadyTime> until = deadline;
    if (next_deadline_) {
      if (const auto timer = next_deadline_(); timer && *timer < deadline) until = timer;
    }
    poll_for(-1, until);
  }
}

bool Connection::wait_until(const std::function<bool()>& done,
                            const std::function<SteadyTime()>& deadline) {
  for (;;) {
    if (done()) return true;
    receive(nullptr, nullptr);
    if (done()) return true;
    handle_batch();
    run_timer();
    if (done()) return true;
    SteadyTime until = deadline();
    if (std::chrono::steady_clock::now() >= until) return false;
    if (!backlog_.empty()) continue;
    if (next_deadline_) {
      if (const auto timer = next_deadline_(); timer && *timer < until) until = *timer;
    }
    poll_for(-1, until);
  }
}

void Connection::wait_idle(int wake_fd, const std::function<void()>& settle) {
  receive(nullptr, nullptr);
  handle_batch();
  settle();
  run_timer();
  if (backlog_.empty()) poll_for(wake_fd, next_deadline_ ? next_deadline_() : std::nullopt);
  std::uint64_t wakes = 0;
  [[maybe_unused]] const auto got = read(wake_fd, &wakes, sizeof wakes);
}

void Connection::poll_for(int extra_fd, std::optional<SteadyTime> until) {
  // A request that had to wait for the socket may have read events into the library's queue,
  // where the socket no longer shows them.
  if (XEventsQueued(display_, QueuedAfterReading) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {extra_fd, POLLIN, 0}};
  poll(fds, extra_fd >= 0 ? 2 : 1, milliseconds_until(until));
}

void Connection::run_timer() {
  if (!next_deadline_ || !on_time_) return;
  const auto due = next_deadline_();
  const auto now = std::chrono::steady_clock::now();
  if (due && *due <= now) on_time_(now);
}

void Connection::scrub_input_buffer() {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, static_cast<xcb_window_t>(window_),
                       static_cast<xcb_atom_t>(atoms_.buffer_scrub), XCB_ATOM_ANY, 0,
                       static_cast<std::uint32_t>(kScrubReplyBytes / 4));
  xcb_flush(connection);
  // The library reads whatever has arrived so far into its buffer and the rest of a reply past
  // it; only a reply that is all there when it reads fills the buffer end to end.
  const int fd = xcb_get_file_descriptor(connection);
  const auto give_up = std::chrono::steady_clock::now() + kScrubWait;
  int available = 0;
  while (ioctl(fd, FIONREAD, &available) == 0 &&
         static_cast<std::size_t>(available) < kScrubReplyBytes &&
         std::chrono::steady_clock::now() < give_up) {
    poll(nullptr, 0, 1);
  }
  std::free(xcb_get_property_reply(connection, cookie, nullptr));
}

void Connection::scrub_output_buffer() {
  static const std::string zeros(kOutputBufferBytes - kChangePropertyHeaderBytes, '\0');
  // Pending requests go first, so the buffer is empty when the zeros are copied in.
  XFlush(display_);
  xcb_connection_t* connection = XGetXCBConnection(display_);
  xcb_flush(connection);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window_),
                      static_cast<xcb_atom_t>(atoms_.buffer_scrub), XCB_ATOM_CARDINAL, 8,
                      static_cast<std::uint32_t>(zeros.size()), zeros.data());
  xcb_flush(connection);
}

Time Connection::server_time(std::chrono::milliseconds timeout) {
  unsigned char nothing = 0;
  XChangeProperty(display_, window_, atoms_.time_probe, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
  XEvent event;
  const bool answered = wait_for(
      [this](const XEvent& e) {
        // A time forged by another client would make the server ignore our ownership.
        return e.type == PropertyNotify && !e.xany.send_event && e.xproperty.window == window_ &&
               e.xproperty.atom == atoms_.time_probe;
      },
      std::chrono::steady_clock::now() + timeout, event);
  if (answered) last_time_ = event.xproperty.time;
  return last_time_;
}

}  // namespace quivra_desktop_lib::platform::x11
