#include "platform/x11/x11_connection.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xfixes.h>
#include <malloc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/x11/x11_errors.hpp"
#include "platform/x11/x11_events.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// Room for the ChangeProperty request header within the server's request limit.
constexpr std::size_t kRequestHeaderBytes = 64;
// Values above this go by INCR even when the server would take more in one request, so readers
// with small buffers keep up.
constexpr std::size_t kMaxSingleProperty = 256 * 1024;
// libxcb reads into a 4 KB buffer and copies requests into a 16 KB one. A reply larger than the
// input buffer fills it end to end once all of it has arrived (a 256 x 256 depth-1 image is
// 8 KB); a request of zeros that just fits the output buffer (empty once flushed) is copied there
// whole.
constexpr std::uint16_t kScrubPixmapSide = 256;
constexpr std::size_t kScrubReplyBytes = 8192;
constexpr std::size_t kOutputBufferBytes = 16384;
constexpr std::size_t kChangePropertyHeaderBytes = 24;
constexpr std::chrono::milliseconds kScrubWait{500};
// Events handled in one go before the thread turns to its queued work again: enough that a
// backlog is answered with one flush and one scrub per batch, few enough that the work waits a
// few milliseconds at most.
constexpr std::size_t kBatchEvents = 256;
constexpr std::chrono::milliseconds kBatchTime{5};
// Events read and sorted in one go: reading takes most of the thread's time while a flood lasts,
// so events nobody uses are dropped faster than any client sends them (a few million a second),
// while queued work still gets its turn every few milliseconds.
constexpr std::size_t kReadBudget = 65536;
constexpr std::chrono::milliseconds kReadTime{4};
// Events waiting for their batch. Beyond them a flood costs a look at each event and no memory
// (an answer would cost the server as much again, and refusals sent in bulk cost more); a write
// answers those waiting before it in a fraction of a second.
constexpr std::size_t kMaxBacklog = 4096;
// A second with this many events is a flood; the memory it passed through is given back after the
// first second with fewer than kQuietEvents, not during it, when the allocator would only take the
// pages again.
constexpr std::size_t kFloodEvents = 65536;
constexpr std::size_t kQuietEvents = 4096;
constexpr std::chrono::seconds kFloodWindow{1};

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
  // Events are read through XCB, one at a time, so none waits in a queue of Xlib's, which keeps
  // the memory of its longest queue for good.
  XSetEventQueueOwner(display, XCBOwnsEventQueue);
  absorb_errors_of(display);
  int error_base = 0;
  int major = 5;
  int minor = 0;
  if (!XFixesQueryExtension(display, &connection->xfixes_event_base_, &error_base) ||
      !XFixesQueryVersion(display, &major, &minor)) {
    return std::unexpected("The X11 display \"" + display_name +
                           "\" lacks the XFIXES extension Quivra needs to follow the clipboard.");
  }
  if (!intern_atoms(display, connection->atoms_) || connection->broken()) {
    return std::unexpected("Quivra could not set up the X11 display \"" + display_name + "\".");
  }
  // On the root window, so the notices go on whatever happens to our own window. The last request
  // made through Xlib: once XCB has sent one of its own, an Xlib request on a connection another
  // client ended writes through a null buffer.
  XFixesSelectSelectionInput(display, connection->root(), connection->atoms_.clipboard,
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  const auto request_bytes = static_cast<std::size_t>(XMaxRequestSize(display)) * 4;
  connection->max_property_bytes_ =
      std::min(request_bytes - kRequestHeaderBytes, kMaxSingleProperty);
  connection->resource_id_mask_ = xcb_get_setup(XGetXCBConnection(display))->resource_id_mask;
  connection->masks_ = std::make_unique<WindowMasks>(display);
  if (!connection->make_window()) {
    return std::unexpected("Quivra could not set up the X11 display \"" + display_name + "\".");
  }
  connection->make_scrub_pixmap();
  xcb_connection_t* xcb = XGetXCBConnection(display);
  std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
  if (connection->broken()) {
    return std::unexpected("Quivra could not set up the X11 display \"" + display_name + "\".");
  }
  return connection;
}

Connection::~Connection() {
  std::free(peeked_);
  if (display_ == nullptr) return;
  // Through XCB, which drops requests on a failed connection.
  xcb_connection_t* connection = XGetXCBConnection(display_);
  if (window_ != None) xcb_destroy_window(connection, static_cast<xcb_window_t>(window_));
  if (scrub_pixmap_ != 0) xcb_free_pixmap(connection, scrub_pixmap_);
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  while (xcb_generic_event_t* raw = xcb_poll_for_queued_event(connection)) std::free(raw);
  close_display(display_);
}

bool Connection::make_window() {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  const xcb_window_t window = xcb_generate_id(connection);
  const xcb_void_cookie_t made = xcb_create_window_checked(
      connection, XCB_COPY_FROM_PARENT, window, static_cast<xcb_window_t>(root()), -10, -10, 1, 1,
      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  if (xcb_generic_error_t* error = xcb_request_check(connection, made)) {
    std::free(error);
    window_ = None;
    return false;
  }
  window_ = window;
  // Tells when another client destroys it.
  masks_->hold(window_, StructureNotifyMask);
  return true;
}

bool Connection::renew_window() {
  masks_->forget(window_);
  window_lost_ = !make_window();
  return !window_lost_;
}

bool Connection::make_scrub_pixmap() {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  const xcb_pixmap_t pixmap = xcb_generate_id(connection);
  xcb_create_pixmap(connection, 1, pixmap, static_cast<xcb_window_t>(root()), kScrubPixmapSide,
                    kScrubPixmapSide);
  // A new pixmap holds whatever the server's memory held before.
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  const std::uint32_t black = 0;
  xcb_create_gc(connection, gc, pixmap, XCB_GC_FOREGROUND, &black);
  const xcb_rectangle_t whole{0, 0, kScrubPixmapSide, kScrubPixmapSide};
  xcb_poly_fill_rectangle(connection, pixmap, gc, 1, &whole);
  xcb_free_gc(connection, gc);
  scrub_pixmap_ = pixmap;
  return true;
}

bool Connection::broken() const {
  return connection_failed(display_);
}

Window Connection::selection_owner(Atom selection) {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, static_cast<xcb_atom_t>(selection)),
      nullptr);
  if (reply == nullptr) return None;
  const Window owner = reply->owner;
  std::free(reply);
  return owner;
}

void Connection::note_error(const xcb_generic_error_t& error) {
  if (window_ != None && error.resource_id == window_ && error.error_code == BadWindow) {
    window_lost_ = true;
  } else if (scrub_pixmap_ != 0 && error.resource_id == scrub_pixmap_) {
    scrub_pixmap_ = 0;
  }
}

bool Connection::take(xcb_generic_event_t* raw, const std::function<bool(const XEvent&)>* matches,
                      XEvent* out) {
  ++read_in_window_;
  ++counts_.read;
  // Another client's forgeries, the one kind owners send aside, and requests for our item past the
  // backlog's bound: dropped before any work.
  const bool sent = (raw->response_type & kSentEventFlag) != 0;
  const int code = raw->response_type & ~kSentEventFlag;
  if ((sent && code != XCB_SELECTION_NOTIFY) ||
      (code == XCB_SELECTION_REQUEST && backlog_.size() >= kMaxBacklog)) {
    std::free(raw);
    ++counts_.dropped;
    return false;
  }
  if (raw->response_type == 0) {
    note_error(*reinterpret_cast<const xcb_generic_error_t*>(raw));
    std::free(raw);
    return false;
  }
  const std::optional<XEvent> event = to_xlib_event(display_, *raw, xfixes_event_base_);
  std::free(raw);
  if (!event) {
    ++counts_.dropped;
    return false;
  }
  if (event->type == DestroyNotify && !event->xany.send_event &&
      event->xdestroywindow.window == window_) {
    window_lost_ = true;
    return false;
  }
  if (matches != nullptr && (*matches)(*event)) {
    *out = *event;
    return true;
  }
  const EventUse use = sort_ ? sort_(*event) : EventUse::drop;
  if (use == EventUse::now) {
    XEvent handled = *event;
    if (handler_) handler_(handled);
  } else if (use == EventUse::later && backlog_.size() < kMaxBacklog) {
    backlog_.push_back(*event);
    counts_.most_waiting = std::max(counts_.most_waiting, backlog_.size());
  } else {
    ++counts_.dropped;
  }
  return false;
}

Connection::Read Connection::receive(std::size_t budget,
                                     const std::function<bool(const XEvent&)>* matches,
                                     XEvent* out) {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  const SteadyTime until = std::chrono::steady_clock::now() + kReadTime;
  for (std::size_t read = 0; read < budget; ++read) {
    xcb_generic_event_t* raw = std::exchange(peeked_, nullptr);
    // Reads the socket only once the library's own queue is empty.
    if (raw == nullptr) raw = xcb_poll_for_event(connection);
    if (raw == nullptr) {
      // Marks a connection the server closed before anything else asks Xlib for a request.
      broken();
      return Read::idle;
    }
    if (take(raw, matches, out)) return Read::matched;
    if (read % 256 == 255 && std::chrono::steady_clock::now() >= until) break;
  }
  return Read::more;
}

void* Connection::await_reply(unsigned int sequence) {
  // Waiting for the reply alone would gather every event before it in the library's queue first,
  // however many a flood left.
  xcb_connection_t* connection = XGetXCBConnection(display_);
  xcb_flush(connection);
  for (;;) {
    const Read read = receive(kReadBudget, nullptr, nullptr);
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(connection, sequence, &reply, &error) != 0) {
      std::free(error);
      return reply;
    }
    if (broken()) return nullptr;
    if (read == Read::idle) poll_for(-1, std::nullopt);
  }
}

void Connection::catch_up() {
  const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(XGetXCBConnection(display_));
  std::free(await_reply(cookie.sequence));
  take_arrived([](const XEvent&) { return false; });
}

bool Connection::take_arrived(const std::function<bool(const XEvent&)>& matches) {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  XEvent ignored;
  for (;;) {
    xcb_generic_event_t* raw = std::exchange(peeked_, nullptr);
    if (raw == nullptr) raw = xcb_poll_for_queued_event(connection);
    if (raw == nullptr) return false;
    if (take(raw, &matches, &ignored)) return true;
  }
}

void Connection::handle_waiting(const std::function<bool(const XEvent&)>& which) {
  std::deque<XEvent> waiting;
  waiting.swap(backlog_);
  for (XEvent& event : waiting) {
    if (!which(event)) {
      backlog_.push_back(event);
    } else if (handler_) {
      handler_(event);
    }
  }
}

void Connection::handle_batch() {
  if (backlog_.empty() || broken()) return;
  const SteadyTime until = std::chrono::steady_clock::now() + kBatchTime;
  for (std::size_t handled = 0; handled < kBatchEvents && !backlog_.empty(); ++handled) {
    XEvent event = backlog_.front();
    backlog_.pop_front();
    if (handler_) handler_(event);
    if (std::chrono::steady_clock::now() >= until) break;
  }
  if (after_batch_) after_batch_(!backlog_.empty());
}

bool Connection::wait_for(const std::function<bool(const XEvent&)>& matches, SteadyTime deadline,
                          XEvent& out) {
  for (;;) {
    // Only events for now are handled meanwhile: the others wait for the batches after this.
    const Read read = receive(kReadBudget, &matches, &out);
    if (read == Read::matched) return true;
    run_timer();
    if (window_lost_ || broken() || std::chrono::steady_clock::now() >= deadline) return false;
    if (read == Read::more) continue;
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
    const Read read = receive(kReadBudget, nullptr, nullptr);
    if (done()) return true;
    handle_batch();
    run_timer();
    if (done()) return true;
    SteadyTime until = deadline();
    if (broken() || std::chrono::steady_clock::now() >= until) return false;
    if (read == Read::more || !backlog_.empty()) continue;
    if (next_deadline_) {
      if (const auto timer = next_deadline_(); timer && *timer < until) until = *timer;
    }
    poll_for(-1, until);
  }
}

void Connection::wait_idle(int wake_fd, const std::function<void()>& settle) {
  const Read received = receive(kReadBudget, nullptr, nullptr);
  handle_batch();
  settle();
  run_timer();
  trim_after_flood();
  if (received == Read::idle && backlog_.empty()) {
    std::optional<SteadyTime> until = next_deadline_ ? next_deadline_() : std::nullopt;
    // Only after a flood: its end is looked for once a second.
    if (trim_pending_ && (!until || window_start_ + kFloodWindow < *until)) {
      until = window_start_ + kFloodWindow;
    }
    poll_for(wake_fd, until);
  }
  std::uint64_t wakes = 0;
  [[maybe_unused]] const auto got = read(wake_fd, &wakes, sizeof wakes);
}

void Connection::trim_after_flood() {
  const SteadyTime now = std::chrono::steady_clock::now();
  if (now < window_start_ + kFloodWindow) return;
  if (trim_pending_ && read_in_window_ < kQuietEvents) {
    // Freed memory from the flood's events stays with the allocator otherwise.
    malloc_trim(0);
    trim_pending_ = false;
  }
  if (read_in_window_ >= kFloodEvents) trim_pending_ = true;
  window_start_ = now;
  read_in_window_ = 0;
}

void Connection::poll_for(int extra_fd, std::optional<SteadyTime> until) {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  // What we asked for must be on its way before we wait for the answer.
  xcb_flush(connection);
  // A round trip may have read events into the library's queue, where the socket no longer shows
  // them: the first of them ends the sleep.
  if (peeked_ == nullptr) peeked_ = xcb_poll_for_queued_event(connection);
  if (peeked_ != nullptr) return;
  // A broken connection's socket would wake the poll at once, for ever.
  const int x_fd = broken() ? -1 : ConnectionNumber(display_);
  pollfd fds[2] = {{x_fd, POLLIN, 0}, {extra_fd, POLLIN, 0}};
  poll(fds, 2, milliseconds_until(until));
}

void Connection::run_timer() {
  if (!next_deadline_ || !on_time_ || broken()) return;
  const auto due = next_deadline_();
  const auto now = std::chrono::steady_clock::now();
  if (due && *due <= now) on_time_(now);
}

void Connection::scrub_input_buffer() {
  if (scrub_pixmap_ == 0) make_scrub_pixmap();
  xcb_connection_t* connection = XGetXCBConnection(display_);
  const xcb_get_image_cookie_t cookie =
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, scrub_pixmap_, 0, 0, kScrubPixmapSide,
                    kScrubPixmapSide, ~std::uint32_t{0});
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
  xcb_generic_error_t* error = nullptr;
  std::free(xcb_get_image_reply(connection, cookie, &error));
  if (error != nullptr) {
    // Another client freed it: a new one next time.
    std::free(error);
    scrub_pixmap_ = 0;
  }
}

void Connection::scrub_output_buffer() {
  static const std::string zeros(kOutputBufferBytes - kChangePropertyHeaderBytes, '\0');
  // Pending requests go first, so the buffer is empty when the zeros are copied in.
  xcb_connection_t* connection = XGetXCBConnection(display_);
  xcb_flush(connection);
  // Replaced whole, so nothing another client did to the property matters.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window_),
                      static_cast<xcb_atom_t>(atoms_.buffer_scrub), XCB_ATOM_CARDINAL, 8,
                      static_cast<std::uint32_t>(zeros.size()), zeros.data());
  xcb_flush(connection);
}

std::optional<Time> Connection::server_time(std::chrono::milliseconds timeout) {
  if (window_lost_ || window_ == None) return std::nullopt;
  // Heard only while a time is asked for, so a flood of property changes costs nothing otherwise.
  masks_->hold(window_, PropertyChangeMask);
  // A replacement succeeds whatever type, format or size another client gave the property, and a
  // zero-length one leaves nothing there.
  xcb_change_property(XGetXCBConnection(display_), XCB_PROP_MODE_REPLACE,
                      static_cast<xcb_window_t>(window_),
                      static_cast<xcb_atom_t>(atoms_.time_probe), XCB_ATOM_INTEGER, 8, 0, nullptr);
  XEvent event;
  const bool answered = wait_for(
      [this](const XEvent& e) {
        // A time forged by another client would make the server ignore our ownership. Another
        // client's change of the property carries a real time too, taken after we asked.
        return e.type == PropertyNotify && !e.xany.send_event && e.xproperty.window == window_ &&
               e.xproperty.atom == atoms_.time_probe;
      },
      std::chrono::steady_clock::now() + timeout, event);
  if (!window_lost_) masks_->release(window_, PropertyChangeMask);
  if (!answered) return std::nullopt;
  return event.xproperty.time;
}

}  // namespace quivra_desktop_lib::platform::x11
