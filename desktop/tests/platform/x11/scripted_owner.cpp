/*
 * Plays a scripted CLIPBOARD owner for X11 tests. The constructor opens its own connection, maps
 * each script name to its atom, takes CLIPBOARD with a 1×1 window and starts a thread running
 * serve until the destructor writes an eventfd. serve passes SelectionRequest events through
 * answer and respond. These reply at once, refuse, stay silent, end a client or start an INCR
 * transfer. PropertyDelete events then drive next_chunk for each open transfer. Delayed work waits
 * in `later` and runs from run_due between polls. The counters are the only state the test thread
 * reads while serving, under count_mutex.
 */
#include "platform/x11/scripted_owner.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/x11/test_display.hpp"

namespace quivra_x11_test {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct ScriptedOwner::Impl {
  // One INCR transfer in progress, found by requestor window and property. `reply` points into
  // `script`, which is filled only in the constructor, so the pointer stays valid. `chunks` counts
  // chunks put so far.
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    const Reply* reply;
    Clock::time_point started = Clock::now();
    std::size_t offset = 0;
    int chunks = 0;
  };
  // Something the owner does later: a delayed answer, a trickled byte.
  struct Later {
    Clock::time_point at;
    std::function<void()> action;
  };

  Display* display = nullptr;
  Window window = None;
  Atom clipboard = None;
  Atom targets = None;
  Atom incr = None;
  std::map<Atom, Reply> script;
  bool answers_targets = false;
  std::vector<Transfer> transfers;
  std::vector<Later> later;
  // Guards the three counters below, which the test thread reads while the serve thread writes
  // them.
  mutable std::mutex count_mutex;
  std::map<std::string, int> request_counts;
  int all_requests = 0;
  int transfers_ended = 0;
  // Once set, no request is answered and no chunk is sent.
  bool vanished = false;
  bool owns = false;
  int stop_fd = -1;
  std::thread thread;

  Atom atom(const std::string& name) const { return XInternAtom(display, name.c_str(), False); }

  void notify(const XSelectionRequestEvent& request, Atom property) const {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  }

  void put(Window requestor, Atom property, Atom type, const Reply& reply) const {
    // Atom lists and filler go out as format 32, whose Xlib data is an array of long; the type is
    // ATOM unless the reply names one. Atoms {"A","B"} with filler 2 put four items: A, B,
    // INTEGER, INTEGER.
    if (!reply.atoms.empty() || reply.filler > 0) {
      std::vector<long> words;
      for (const std::string& name : reply.atoms) words.push_back(static_cast<long>(atom(name)));
      words.insert(words.end(), reply.filler, static_cast<long>(XA_INTEGER));
      XChangeProperty(display, requestor, property, reply.type.empty() ? XA_ATOM : type, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(words.data()),
                      static_cast<int>(words.size()));
      return;
    }
    // The item count is the byte count over the item size: 6 bytes at format 16 make 3 items.
    const int unit = reply.format / 8;
    XChangeProperty(display, requestor, property, type, reply.format, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(reply.bytes.data()),
                    static_cast<int>(reply.bytes.size()) / unit);
  }

  void count(Atom target) {
    char* name = XGetAtomName(display, target);
    const std::lock_guard lock(count_mutex);
    // A target whose name cannot be fetched is counted under the empty name.
    ++request_counts[name != nullptr ? name : ""];
    ++all_requests;
    if (name != nullptr) XFree(name);
  }

  // Only queued; run_due runs it on the serve thread once `ms` has passed.
  void after(int ms, std::function<void()> action) {
    later.push_back({Clock::now() + std::chrono::milliseconds(ms), std::move(action)});
  }

  void answer(const XSelectionRequestEvent& request) {
    count(request.target);
    const auto found = script.find(request.target);
    // The request is counted now but answered later from a copy of the event.
    if (found != script.end() && found->second.delay_ms > 0) {
      after(found->second.delay_ms, [this, request] { respond(request); });
      return;
    }
    respond(request);
  }

  void respond(const XSelectionRequestEvent& request) {
    if (vanished) return;
    // A requestor that names no property gets the answer in a property named after the target.
    const Atom property = request.property != None ? request.property : request.target;
    // Automatic TARGETS answer: TARGETS itself, then the script's atoms in the map's atom order.
    if (request.target == targets && !answers_targets) {
      std::vector<long> words = {static_cast<long>(targets)};
      for (const auto& entry : script) words.push_back(static_cast<long>(entry.first));
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(words.data()),
                      static_cast<int>(words.size()));
      notify(request, property);
      return;
    }
    const auto found = script.find(request.target);
    if (found == script.end()) {
      notify(request, None);
      return;
    }
    const Reply& reply = found->second;
    const Atom type = reply.type.empty() ? request.target : atom(reply.type);
    switch (reply.mode) {
      case Reply::Mode::retake:
        // Takes the selection again before answering, so an owner change happens while this
        // conversion is served.
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        [[fallthrough]];
      case Reply::Mode::property:
        put(request.requestor, property, type, reply);
        notify(request, property);
        return;
      case Reply::Mode::refuse:
        notify(request, None);
        return;
      case Reply::Mode::silent:
        return;
      case Reply::Mode::end_asker:
        XKillClient(display, request.requestor);
        return;
      case Reply::Mode::incr:
      case Reply::Mode::end_reader:
      case Reply::Mode::endless:
      case Reply::Mode::vanish:
      case Reply::Mode::trickle: {
        // The owner must hear the reader delete the property, so it selects PropertyChangeMask on
        // the requestor's window. The INCR property holds one 32-bit size, `announced` when set,
        // else the bytes' size. No data goes out before the first deletion reaches next_chunk.
        XSelectInput(display, request.requestor, PropertyChangeMask);
        const long announced =
            static_cast<long>(reply.announced > 0 ? reply.announced : reply.bytes.size());
        XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&announced), 1);
        notify(request, property);
        transfers.push_back({request.requestor, property, type, &reply});
        return;
      }
    }
  }

  void next_chunk(const XPropertyEvent& event) {
    const auto found = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
      return t.requestor == event.window && t.property == event.atom;
    });
    if (found == transfers.end() || vanished) return;
    Transfer& transfer = *found;
    const Reply& reply = *transfer.reply;
    // The first deletion is that of the INCR announcement, with chunks at 0, so vanish and
    // end_reader act when the first data chunk is deleted.
    if (reply.mode == Reply::Mode::trickle) return trickle(found);
    std::string chunk;
    if (reply.mode == Reply::Mode::endless) {
      chunk.assign(reply.chunk, 'x');
    } else if (reply.mode == Reply::Mode::vanish && transfer.chunks == 1) {
      XDestroyWindow(display, window);
      vanished = true;
      return;
    } else if (reply.mode == Reply::Mode::end_reader && transfer.chunks == 1) {
      XKillClient(display, transfer.requestor);
      transfers.erase(found);
      return;
    } else {
      // 10000 bytes in chunks of 4096 go as 4096, 4096 and 1808, then an empty chunk that ends the
      // transfer.
      const std::size_t size = std::min(reply.chunk, reply.bytes.size() - transfer.offset);
      chunk = reply.bytes.substr(transfer.offset, size);
      transfer.offset += size;
    }
    XChangeProperty(display, transfer.requestor, transfer.property, transfer.type, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(chunk.data()),
                    static_cast<int>(chunk.size()));
    ++transfer.chunks;
    if (chunk.empty()) {
      transfers.erase(found);
      const std::lock_guard lock(count_mutex);
      ++transfers_ended;
    }
  }

  void trickle(std::vector<Transfer>::iterator transfer) {
    // A copy, because the transfer may be erased below and the delayed action outlives the
    // iterator.
    const Transfer sent = *transfer;
    // Once `for_ms` has passed since the announcement, the transfer is dropped after its last
    // property. Before that, each deletion schedules one 8-bit byte `every_ms` later.
    if (Clock::now() - sent.started >= std::chrono::milliseconds(sent.reply->for_ms)) {
      // Two bytes in a format no text comes in.
      const short item = 0x7878;
      XChangeProperty(display, sent.requestor, sent.property, sent.type, 16, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&item), 1);
      transfers.erase(transfer);
      return;
    }
    after(sent.reply->every_ms, [this, sent] {
      XChangeProperty(display, sent.requestor, sent.property, sent.type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>("x"), 1);
    });
  }

  // Runs what is due; how long poll may sleep until the next (-1: nothing pending).
  int run_due() {
    const Clock::time_point now = Clock::now();
    std::vector<Later> due;
    // Due entries are moved out first, so actions run after the scan of `later` is over.
    std::erase_if(later, [&](Later& entry) {
      if (entry.at > now) return false;
      due.push_back(std::move(entry));
      return true;
    });
    for (Later& entry : due) entry.action();
    if (!due.empty()) XFlush(display);
    if (later.empty()) return -1;
    const auto next =
        std::min_element(later.begin(), later.end(), [](const auto& a, const auto& b) {
          return a.at < b.at;
        })->at;
    // Rounded up so poll does not wake just before the entry is due: 2.3 ms left gives 3; a time
    // already passed gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
  }

  void serve() {
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
          next_chunk(event.xproperty);
        }
      }
      XFlush(display);
      // Sending a large chunk may have read the reader's next deletion into Xlib's queue, where
      // the socket no longer shows it.
      if (XEventsQueued(display, QueuedAfterReading) > 0) continue;
      const int sleep_ms = run_due();
      // Actions run by run_due write properties too, so the same check follows them.
      if (XEventsQueued(display, QueuedAfterReading) > 0) continue;
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_fd, POLLIN, 0}};
      // Sleeps until the server sends something, the eventfd is written, or the next delayed
      // action is due.
      poll(fds, 2, sleep_ms);
      if (fds[1].revents != 0) return;
    }
  }
};

ScriptedOwner::ScriptedOwner(std::map<std::string, Reply> script)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.display = XOpenDisplay(test_display_name().c_str());
  // Without a display nothing else is set up: no window, no thread, and owns() is false.
  if (impl.display == nullptr) return;
  impl.clipboard = impl.atom("CLIPBOARD");
  impl.targets = impl.atom("TARGETS");
  impl.incr = impl.atom("INCR");
  for (auto& [name, reply] : script) {
    const Atom target = impl.atom(name);
    // A script entry for TARGETS turns off the automatic list.
    if (target == impl.targets) impl.answers_targets = true;
    impl.script.emplace(target, std::move(reply));
  }
  impl.window =
      XCreateSimpleWindow(impl.display, DefaultRootWindow(impl.display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(impl.display, impl.clipboard, impl.window, CurrentTime);
  // Read back from the server, which makes this a round trip after the set.
  impl.owns = XGetSelectionOwner(impl.display, impl.clipboard) == impl.window;
  impl.stop_fd = eventfd(0, EFD_CLOEXEC);
  // The thread holds a reference to the heap Impl, valid until the destructor has joined it.
  impl.thread = std::thread([&impl] { impl.serve(); });
}

ScriptedOwner::~ScriptedOwner() {
  Impl& impl = *impl_;
  if (impl.display == nullptr) return;
  const std::uint64_t one = 1;
  // Makes the eventfd readable, which ends serve at its next poll. The display closes only after
  // the join, since the thread uses it.
  [[maybe_unused]] const auto written = write(impl.stop_fd, &one, sizeof one);
  impl.thread.join();
  close(impl.stop_fd);
  XCloseDisplay(impl.display);
}

bool ScriptedOwner::owns() const {
  return impl_->owns;
}

unsigned long ScriptedOwner::window() const {
  return impl_->window;
}

// A target never asked for gives 0.
int ScriptedOwner::requests(const std::string& target) const {
  const std::lock_guard lock(impl_->count_mutex);
  const auto found = impl_->request_counts.find(target);
  return found == impl_->request_counts.end() ? 0 : found->second;
}

int ScriptedOwner::transfers_ended() const {
  const std::lock_guard lock(impl_->count_mutex);
  return impl_->transfers_ended;
}

int ScriptedOwner::total_requests() const {
  const std::lock_guard lock(impl_->count_mutex);
  return impl_->all_requests;
}

}  // namespace quivra_x11_test
