#include "platform/x11/x11_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/x11/active_window.hpp"
#include "platform/x11/client_shares.hpp"
#include "platform/x11/foreign_text.hpp"
#include "platform/x11/selection_owner.hpp"
#include "platform/x11/selection_reader.hpp"
#include "platform/x11/x11_connection.hpp"
#include "support/stack_wipe.hpp"
#include "support/trace.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// What the active window is followed for: its class and pid, and its end.
constexpr long kFollowedEvents = PropertyChangeMask | StructureNotifyMask;
// However often other clients change the active window or its class, it is read again at most
// this often.
constexpr std::chrono::milliseconds kActiveRefreshSpacing{10};
// A window the server would not make, or a connection it would not open, is asked for again
// this often.
constexpr std::chrono::seconds kRenewalRetry{1};
// Requests for our item answered a second, in bursts of as many; those beyond are dropped as they
// are read. No pasting program comes near it, and answering a flood at full speed would keep the
// server so busy that our own round trips waited seconds behind our answers.
constexpr int kRequestsPerSecond = 1024;
// A write the server does not give us is tried once more at once, with a fresh time.
constexpr int kOwnAttempts = 2;
// A connection ended this many times within kRepeatedEndsWindow is a program at work against
// Quivra: the clipboard fault stays raised until a whole window passes without another end.
constexpr std::size_t kRepeatedEnds = 3;
constexpr std::chrono::seconds kRepeatedEndsWindow{10};

}  // namespace

struct X11Session::Impl {
  SessionOptions options;
  std::string display_name;
  int wake_fd = -1;
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  // The thread has taken its last tasks: nothing posted from now on would run.
  bool ended = false;
  std::mutex stop_mutex;
  std::thread thread;
  std::mutex listener_mutex;
  std::function<void()> listener;
  // Kept current by the thread from the server's events, so the watcher's tick reads them
  // without waking the thread or asking the server.
  std::atomic<std::int64_t> count = 0;
  // The window behind the last change another client made; None when it left no owner.
  std::atomic<Window> foreign_owner = None;
  std::mutex active_mutex;
  std::optional<ActiveWindow> active;
  std::optional<ActiveWindow> change_active;
  std::mutex fault_mutex;
  std::optional<std::string> fault;

  // Owned by the thread.
  std::unique_ptr<Connection> connection;
  std::unique_ptr<SelectionOwner> owner;
  std::unique_ptr<SelectionReader> reader;
  RequestShares requests_answered{{.total_per_second = kRequestsPerSecond}};
  // The window whose class and pid `active` holds, whether an event has outdated it, and when it
  // was last read.
  Window followed = None;
  bool active_outdated = true;
  SteadyTime active_refreshed;
  // Since when the active window has been None while `followed` is still kept in front.
  std::optional<SteadyTime> none_active_since;
  // When a window the server would not make, or a connection it would not open, is asked for
  // again; whether that failed last time.
  SteadyTime next_renewal;
  bool renewal_failed = false;
  // When our connection was ended lately, and until when that is reported as a fault.
  std::deque<SteadyTime> recent_ends;
  std::optional<SteadyTime> ends_fault_until;
  // Another client changed the clipboard; counted once the active window is read, so whoever
  // sees the change sees the window that was active when it was made.
  bool change_pending = false;

  ~Impl() {
    if (wake_fd >= 0) close(wake_fd);
  }

  // False once the thread has ended: the task will not run.
  bool post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex);
      if (ended) return false;
      tasks.push_back(std::move(task));
    }
    wake();
    return true;
  }

  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_fd, &one, sizeof one);
  }

  // Runs `work` on the thread and waits for its result; `stopped` once the thread has ended.
  template <class Work>
  auto call(Work work, std::invoke_result_t<Work&> stopped) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    // Shared, so the thread never touches a promise whose caller has already returned.
    auto promise = std::make_shared<std::promise<Result>>();
    auto done = promise->get_future();
    const bool posted = post([this, &work, promise] {
      try {
        Result result = work();
        // A change the call met is counted before its caller looks at the count.
        report_change();
        promise->set_value(std::move(result));
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    if (!posted) return stopped;
    return done.get();
  }

  // Puts `made` in place of the connection (if any) and follows the clipboard and the active
  // window on it.
  void take_connection(std::unique_ptr<Connection> made) {
    reader.reset();
    owner.reset();
    connection = std::move(made);
    // Selected anew on the new connection, even when the same window is still active.
    followed = None;
    owner = std::make_unique<SelectionOwner>(*connection);
    reader = std::make_unique<SelectionReader>(*connection, options.reply_timeout);
    connection->set_event_handler([this](XEvent& event) { handle(event); },
                                  [this](const XEvent& event) { return sort(event); },
                                  [this](bool more_waiting) {
                                    // Scrubbed once a burst of requests is answered, not after
                                    // each of its batches.
                                    owner->send_answers(!more_waiting);
                                  });
    connection->set_timer([this] { return next_deadline(); },
                          [this](SteadyTime now) {
                            owner->expire(now);
                            reader->expire(now);
                          });
    active_refreshed = std::chrono::steady_clock::now();
    // Tells when another window becomes active.
    connection->masks().hold(connection->root(), PropertyChangeMask);
    refresh_active();
  }

  void run(std::promise<std::string> opened) {
    auto made = Connection::open(display_name);
    if (!made) {
      opened.set_value(made.error());
      return;
    }
    take_connection(std::move(*made));
    opened.set_value(std::string());

    for (;;) {
      std::deque<std::function<void()>> batch;
      bool last = false;
      {
        std::lock_guard lock(mutex);
        batch.swap(tasks);
        // Calls made before the stop are still answered; later ones are not taken.
        last = ended = stopping;
      }
      for (auto& task : batch) task();
      if (!batch.empty()) support::wipe_stack_below();
      if (last) break;
      connection->wait_idle(wake_fd, [this] { settle(); });
      if (connection->broken() && std::chrono::steady_clock::now() >= next_renewal) reconnect();
    }
    reader.reset();
    owner.reset();
    connection.reset();
  }

  // Another client ended our connection (as xkill does): a new one, and whatever is on the
  // clipboard now is read as a new copy. The old one stays until a new one opens.
  void reconnect() {
    auto made = Connection::open(display_name);
    if (!made) {
      renewal_failed_for(
          "another program ended Quivra's connection to the X display and it "
          "could not be opened again; the clipboard is not protected",
          "Quivra lost its connection to the X display.");
      return;
    }
    // The server dropped our item with the old connection; the new one serves it again unless
    // another client has taken the clipboard since.
    std::optional<ClipboardItem> item = owner->take_item();
    take_connection(std::move(*made));
    // The old connection's last notices told of its own end; what the clipboard holds now is
    // looked at below.
    change_pending = false;
    constexpr std::string_view trace_line =
        "another program ended Quivra's connection to the X display; a new one follows the "
        "clipboard";
    if (item && serve_again(std::move(*item))) {
      support::trace(trace_line);
      renewal_failed = false;
      clear_fault();
    } else {
      renewed(trace_line);
    }
    note_ended_connection();
  }

  // Raises the fault while the connection is ended again and again.
  void note_ended_connection() {
    const SteadyTime now = std::chrono::steady_clock::now();
    recent_ends.push_back(now);
    while (recent_ends.front() + kRepeatedEndsWindow < now) recent_ends.pop_front();
    if (recent_ends.size() < kRepeatedEnds) return;
    ends_fault_until = now + kRepeatedEndsWindow;
    set_fault("Another program keeps ending Quivra's connection to the X display.");
  }

  // Takes CLIPBOARD again with `item` when no client owns it; the count does not move, as the
  // clipboard holds what it held.
  bool serve_again(ClipboardItem item) {
    // The time first: a client that takes the clipboard after the look below has a later one.
    const std::optional<Time> since = connection->server_time(options.reply_timeout);
    if (!since || connection->selection_owner(connection->atoms().clipboard) != None) return false;
    if (!claim(*since)) return false;
    owner->serve(std::move(item), *since);
    return true;
  }

  // Sets our window as CLIPBOARD's owner from `since`; whether the server says it is.
  bool claim(Time since) {
    const Atom clipboard = connection->atoms().clipboard;
    xcb_set_selection_owner(
        XGetXCBConnection(connection->display()), static_cast<xcb_window_t>(connection->window()),
        static_cast<xcb_atom_t>(clipboard), static_cast<xcb_timestamp_t>(since));
    return connection->selection_owner(clipboard) == connection->window();
  }

  std::optional<SteadyTime> next_deadline() const {
    std::optional<SteadyTime> next = owner->next_deadline();
    const auto sooner = [&next](std::optional<SteadyTime> due) {
      if (due && (!next || *due < *next)) next = due;
    };
    sooner(reader->next_deadline());
    if (active_outdated) sooner(active_refreshed + kActiveRefreshSpacing);
    if (none_active_since) sooner(*none_active_since + options.focus_gap);
    if (connection->window_lost() || connection->broken()) sooner(next_renewal);
    sooner(ends_fault_until);
    return next;
  }

  // Between batches: a lost window is made again, and the active window read again if events
  // outdated it, at most every kActiveRefreshSpacing however many come.
  void settle() {
    const SteadyTime now = std::chrono::steady_clock::now();
    // The run loop opens a new connection.
    if (connection->broken()) return;
    if (connection->window_lost() && now >= next_renewal) renew_window();
    if ((active_outdated && now >= active_refreshed + kActiveRefreshSpacing) ||
        (none_active_since && now >= *none_active_since + options.focus_gap)) {
      refresh_active();
    }
    if (ends_fault_until && now >= *ends_fault_until) {
      ends_fault_until.reset();
      if (!renewal_failed) set_fault(std::nullopt);
    }
    // Last: the reads above may have taken in a change.
    report_change();
  }

  // Counts a change another client made, once the window active then is known: however soon
  // after a focus change it came, the copy is told apart by the window it was made in.
  void report_change() {
    // Reading the active window may take in another change.
    while (std::exchange(change_pending, false)) {
      if (active_outdated && !connection->broken()) refresh_active();
      count_outside_change();
    }
  }

  // A copy made while no window is named was made in none, whatever window the focus step still
  // keeps in front: that window's rules (a password manager's) must not cover it.
  void count_outside_change() {
    {
      std::lock_guard lock(active_mutex);
      change_active = none_active_since ? std::nullopt : active;
    }
    ++count;
    notify_change();
  }

  void set_fault(std::optional<std::string> why) {
    std::lock_guard lock(fault_mutex);
    fault = std::move(why);
  }

  // The clipboard is followed again; a connection ended again and again stays said meanwhile.
  void clear_fault() {
    if (!ends_fault_until) set_fault(std::nullopt);
  }

  // Another client destroyed our window: the item it held is gone, and whatever is on the
  // clipboard now is read as a new copy.
  void renew_window() {
    owner->drop();
    reader->forget_all();
    if (!connection->renew_window()) {
      renewal_failed_for(
          "another program destroyed Quivra's X window and no new one could be "
          "made; the clipboard is not protected",
          "Quivra's X window was destroyed and the X server made no new one.");
      return;
    }
    renewed("another program destroyed Quivra's X window; a new one follows the clipboard");
  }

  // Says once why the clipboard is not followed, and asks again a little later.
  void renewal_failed_for(std::string_view trace_line, std::string fault_text) {
    if (!std::exchange(renewal_failed, true)) support::trace(trace_line);
    set_fault(std::move(fault_text));
    next_renewal = std::chrono::steady_clock::now() + kRenewalRetry;
  }

  // Follows the clipboard again: what is on it now is read as a new copy.
  void renewed(std::string_view trace_line) {
    support::trace(trace_line);
    renewal_failed = false;
    clear_fault();
    foreign_owner = connection->selection_owner(connection->atoms().clipboard);
    count_outside_change();
  }

  void refresh_active() {
    active_outdated = false;
    const SteadyTime now = std::chrono::steady_clock::now();
    active_refreshed = now;
    const Window named = active_window_id(*connection);
    // Focus passing from one window to another goes through None: the window left stays in
    // front until the None lasts, so the moment between is not taken for a switch to nothing.
    if (named == None && followed != None) {
      if (!none_active_since) none_active_since = now;
      if (now < *none_active_since + options.focus_gap) return;
    }
    none_active_since.reset();
    if (named != followed) {
      // Selected before reading, so a change or the window's end after the read is heard.
      if (named != None) connection->masks().hold(named, kFollowedEvents);
      if (followed != None) connection->masks().release(followed, kFollowedEvents);
      followed = named;
    }
    std::optional<ActiveWindow> described = describe_window(*connection, named);
    std::lock_guard lock(active_mutex);
    active = std::move(described);
  }

  // Whether `event` may change what the active window tells.
  bool outdates_active(const XEvent& event) const {
    if (event.type == PropertyNotify) {
      const XPropertyEvent& change = event.xproperty;
      if (change.window == connection->root()) {
        return change.atom == connection->atoms().net_active_window;
      }
      return change.window == followed &&
             (change.atom == XA_WM_CLASS || change.atom == connection->atoms().net_wm_pid);
    }
    return event.type == DestroyNotify && event.xdestroywindow.window == followed;
  }

  // What to do with each event as it is read. Any client can send any event to our windows and
  // change properties of any window; only the server's own events are believed (owners send
  // SelectionNotify, as the protocol has them do), and of those only the ones something waits
  // for are kept. A new owner must be counted before any conditional write, our reads wait for
  // their own answers and pastes under way for the next chunk, so those go ahead of a backlog of
  // requests; a change of the active window only marks it for a later read, however many come.
  EventUse sort(const XEvent& event) {
    if (event.type == SelectionNotify)
      return reader->claims(event) ? EventUse::now : EventUse::drop;
    if (event.xany.send_event) return EventUse::drop;
    if (event.type == connection->xfixes_event_base() + XFixesSelectionNotify ||
        event.type == SelectionClear) {
      return EventUse::now;
    }
    if (event.type == SelectionRequest) {
      const auto now_us = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
      // Each client has a share of the answers, so one that floods does not shut out the rest.
      return requests_answered.take(connection->client_of(event.xselectionrequest.requestor),
                                    now_us)
                 ? EventUse::later
                 : EventUse::drop;
    }
    // A paste under way goes on however many requests wait: each step only sends its next chunk.
    if (reader->claims(event) || outdates_active(event)) return EventUse::now;
    if (event.type == PropertyNotify && owner->awaits(event.xproperty)) return EventUse::now;
    return EventUse::drop;
  }

  void handle(XEvent& event) {
    if (outdates_active(event)) {
      active_outdated = true;
      return;
    }
    if (event.type == connection->xfixes_event_base() + XFixesSelectionNotify) {
      const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
      // Our own takeovers were counted when they were made. While we serve, only our own
      // connection's end closes the owner's client: a new connection serves the item again, or
      // reads the clipboard anew, and the server may tell this connection before it ends.
      const bool our_end = notice.subtype == XFixesSelectionClientCloseNotify && owner->serving();
      if (notice.selection == connection->atoms().clipboard &&
          notice.owner != connection->window() && !our_end) {
        // Before the count moves: whoever sees the change sees who made it.
        foreign_owner = notice.owner;
        change_pending = true;
        reader->forget_all();
      }
      return;
    }
    if (reader->handle(event)) return;
    owner->handle(event);
  }

  void notify_change() {
    std::function<void()> current;
    {
      std::lock_guard lock(listener_mutex);
      current = listener;
    }
    if (current) current();
  }

  // An empty clipboard needs no conversion requests.
  bool has_owner() const {
    return connection->selection_owner(connection->atoms().clipboard) != None;
  }

  // Every read of the clipboard ends by this time, taken when the task starts, whatever the owner
  // does: the calls queued behind it wait no longer, and the calls of one read together no longer
  // than the caller's `until`.
  SteadyTime task_deadline(std::optional<SteadyTime> until) const {
    const SteadyTime own = std::chrono::steady_clock::now() + options.request_timeout;
    return until ? std::min(own, *until) : own;
  }

  std::expected<TargetList, OwnerTimedOut> target_names(std::optional<SteadyTime> until) {
    if (connection->broken()) return std::unexpected(OwnerTimedOut{});
    const SteadyTime deadline = task_deadline(until);
    connection->catch_up();
    if (owner->serving()) return TargetList{owner->target_names(), false};
    if (!has_owner()) return TargetList{};
    const FetchedAtoms list = reader->targets(options.max_targets, deadline);
    switch (list.answer) {
      case Answer::no_reply:
        return std::unexpected(OwnerTimedOut{});
      case Answer::changed:
        // The count has moved: the caller reads the new item.
        return TargetList{};
      case Answer::value:
        break;
      case Answer::refused:
      case Answer::too_large:
      case Answer::not_text:
        return TargetList{{}, true};
    }
    TargetList names{connection->atom_names().names_of(connection->display(), list.atoms),
                     list.cut};
    std::erase(names.names, std::string());
    return names;
  }

  std::expected<std::optional<std::string>, OwnerTimedOut> small_value(
      const std::string& type, std::size_t max_bytes, std::optional<SteadyTime> until) {
    if (connection->broken()) return std::unexpected(OwnerTimedOut{});
    const SteadyTime deadline = task_deadline(until);
    connection->catch_up();
    if (owner->serving()) {
      for (const TypedValue& value : owner->item()->values) {
        if (value.type == type && value.value.size() <= max_bytes) return value.value;
      }
      return std::nullopt;
    }
    if (!has_owner()) return std::nullopt;
    const Atom target = connection->atom_names().atom_for(connection->display(), type);
    const FetchedBytes fetched = reader->bytes(target, max_bytes, deadline);
    if (fetched.answer == Answer::no_reply) return std::unexpected(OwnerTimedOut{});
    if (fetched.answer != Answer::value) return std::nullopt;
    return std::string(fetched.bytes.view());
  }

  TextRead own_text(std::size_t max_bytes) const {
    TextRead read;
    const ClipboardItem* item = owner->item();
    if (!item->text) return read;
    if (item->text->size() > max_bytes) {
      read.status = TextStatus::too_large;
      return read;
    }
    read.status = TextStatus::text;
    read.text = item->text->clone();
    return read;
  }

  TextRead text(std::size_t max_bytes, std::optional<SteadyTime> until) {
    // Xlib ends the program on a request over a broken connection.
    if (connection->broken()) return TextRead{TextStatus::timed_out, {}};
    const SteadyTime deadline = task_deadline(until);
    connection->catch_up();
    if (owner->serving()) return own_text(max_bytes);
    if (!has_owner()) return {};
    const FetchedAtoms list = reader->targets(options.max_targets, deadline);
    if (list.answer == Answer::no_reply) return TextRead{TextStatus::timed_out, {}};
    if (list.answer == Answer::changed) return {};
    return read_foreign_text(*connection, *reader, list, max_bytes, deadline);
  }

  bool is_our_takeover(const XEvent& event) const {
    if (event.type != connection->xfixes_event_base() + XFixesSelectionNotify) return false;
    const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    return notice.selection == connection->atoms().clipboard &&
           notice.owner == connection->window();
  }

  // Takes CLIPBOARD with `item` at a fresh server time, if the count is still `expected` then.
  // Done only when the server names our window owner afterwards; tried twice.
  std::expected<std::int64_t, OwnRefusal> own(std::optional<std::int64_t> expected,
                                              ClipboardItem item) {
    for (int attempt = 0; attempt < kOwnAttempts && !connection->broken(); ++attempt) {
      connection->catch_up();
      if (connection->window_lost()) renew_window();
      report_change();
      if (expected && *expected != count) return std::unexpected(OwnRefusal::changed);
      const std::optional<Time> since = connection->server_time(options.reply_timeout);
      report_change();
      // A copy made while we asked for the time is not overwritten either.
      if (expected && *expected != count) return std::unexpected(OwnRefusal::changed);
      if (!since || !claim(*since)) continue;
      // Requests the server passed on before our takeover come before the notice of it: they
      // were made of the item that was ours then and are answered with it, not the new one.
      connection->take_arrived([this](const XEvent& event) { return is_our_takeover(event); });
      connection->handle_waiting(
          [](const XEvent& event) { return event.type == SelectionRequest; });
      owner->send_answers(true);
      owner->serve(std::move(item), *since);
      // Whatever was still being read belongs to the item we replaced.
      reader->forget_all();
      return ++count;
    }
    return std::unexpected(OwnRefusal::failed);
  }
};

X11Session::X11Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Session::~X11Session() {
  stop();
}

void X11Session::stop() {
  std::lock_guard stopping(impl_->stop_mutex);
  if (!impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake();
  impl_->thread.join();
}

std::expected<std::unique_ptr<X11Session>, std::string> X11Session::open(
    const std::string& display_name, SessionOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->display_name = display_name;
  impl->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake_fd < 0)
    return std::unexpected("Quivra could not start its X11 connection thread.");
  std::promise<std::string> opened;
  auto outcome = opened.get_future();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw, opened = std::move(opened)]() mutable {
    (void)pthread_setname_np(pthread_self(), "x11_session");
    raw->run(std::move(opened));
  });
  std::string error = outcome.get();
  if (!error.empty()) {
    impl->thread.join();
    return std::unexpected(std::move(error));
  }
  return std::unique_ptr<X11Session>(new X11Session(std::move(impl)));
}

void X11Session::set_change_listener(std::function<void()> listener) {
  std::lock_guard lock(impl_->listener_mutex);
  impl_->listener = std::move(listener);
}

std::int64_t X11Session::change_count() {
  return impl_->count.load();
}

std::optional<std::uint64_t> X11Session::clipboard_owner() {
  const Window window = impl_->foreign_owner.load();
  if (window == None) return std::nullopt;
  return window;
}

std::expected<TargetList, OwnerTimedOut> X11Session::target_names(
    std::optional<SteadyTime> deadline) {
  return impl_->call([&] { return impl_->target_names(deadline); },
                     std::unexpected(OwnerTimedOut{}));
}

std::expected<std::optional<std::string>, OwnerTimedOut> X11Session::small_value(
    const std::string& type, std::size_t max_bytes, std::optional<SteadyTime> deadline) {
  return impl_->call([&] { return impl_->small_value(type, max_bytes, deadline); },
                     std::unexpected(OwnerTimedOut{}));
}

TextRead X11Session::text(std::size_t max_bytes, std::optional<SteadyTime> deadline) {
  return impl_->call([&] { return impl_->text(max_bytes, deadline); },
                     TextRead{TextStatus::timed_out, {}});
}

std::expected<std::int64_t, OwnRefusal> X11Session::own_if_unchanged(
    std::optional<std::int64_t> expected, ClipboardItem item) {
  return impl_->call([&] { return impl_->own(expected, std::move(item)); },
                     std::unexpected(OwnRefusal::failed));
}

EventCounts X11Session::event_counts() {
  return impl_->call([&] { return impl_->connection->counts(); }, EventCounts{});
}

std::optional<std::string> X11Session::fault() {
  std::lock_guard lock(impl_->fault_mutex);
  return impl_->fault;
}

std::optional<ActiveWindow> X11Session::active_window() {
  std::lock_guard lock(impl_->active_mutex);
  return impl_->active;
}

std::optional<ActiveWindow> X11Session::change_window() {
  std::lock_guard lock(impl_->active_mutex);
  return impl_->change_active;
}

}  // namespace quivra_desktop_lib::platform::x11
