#include "platform/x11/selection_reader.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/x11/foreign_requests.hpp"
#include "platform/x11/x11_property.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

using std::chrono::steady_clock;

// An owner that has not finished answering this long after it was asked is not waited for any
// more; a later call asks it again.
constexpr std::chrono::seconds kAbandonAfter{10};
// An answer that came after its caller gave up waits this long for the next caller, then is wiped.
constexpr std::chrono::seconds kCollectWithin{2};
// A request dropped before its owner answered keeps its window this long: an owner writing its
// answer to a window that is gone gets an X error, which ends programs such as xclip, and their
// copy with them.
constexpr std::chrono::seconds kRetireAfter{5};

void destroy_window(const Connection& connection, Window window) {
  xcb_destroy_window(XGetXCBConnection(connection.display()), static_cast<xcb_window_t>(window));
}

// Length of the whole property in 32-bit units for a read.
std::uint32_t words_for(std::size_t bytes) {
  return static_cast<std::uint32_t>((bytes + 3) / 4);
}

}  // namespace

// One conversion: the owner's answer lands in a property of an unmapped window of its own. Once
// the request is dropped nothing on that window is read any more; the window goes with the request
// when the owner has answered, else it is retired (deaf) for a while first.
class SelectionReader::Request {
 public:
  Request(Connection& connection, std::vector<Retired>& retired, Atom target, std::size_t max,
          bool atoms)
      : connection_(connection), retired_(retired), max_(max), atoms_wanted_(atoms) {
    xcb_connection_t* xcb = XGetXCBConnection(connection.display());
    const xcb_window_t window = xcb_generate_id(xcb);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(xcb, XCB_COPY_FROM_PARENT, window, static_cast<xcb_window_t>(connection.root()),
                      -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &events);
    window_ = window;
    xcb_convert_selection(xcb, window, static_cast<xcb_atom_t>(connection.atoms().clipboard),
                          static_cast<xcb_atom_t>(target), static_cast<xcb_atom_t>(property()),
                          XCB_CURRENT_TIME);
    xcb_flush(xcb);
    started_ = last_progress_ = steady_clock::now();
  }
  ~Request() {
    if (done()) {
      destroy_window(connection_, window_);
    } else {
      select_events(connection_.display(), window_, NoEventMask);
      retired_.push_back({window_, steady_clock::now() + kRetireAfter});
    }
    bytes_.bytes.wipe();
    // The owner's bytes passed through the connection's input buffer.
    if (read_data_) connection_.scrub_input_buffer();
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  Window window() const { return window_; }
  std::size_t max() const { return max_; }
  bool done() const { return done_at_.has_value(); }
  SteadyTime last_progress() const { return last_progress_; }
  // When it is dropped unless taken: unanswered, or answered and not collected.
  SteadyTime drop_at() const {
    return done_at_ ? *done_at_ + kCollectWithin : started_ + kAbandonAfter;
  }
  FetchedBytes take_bytes() { return std::move(bytes_); }
  const FetchedAtoms& atoms() const { return atoms_; }

  bool handle(const XEvent& event) {
    if (event.type == SelectionNotify && event.xselection.requestor == window_) {
      if (!done() && !incr_) answered(event.xselection.property != None);
      return true;
    }
    if (event.type == PropertyNotify && event.xproperty.window == window_) {
      if (incr_ && !done() && event.xproperty.atom == property() &&
          event.xproperty.state == PropertyNewValue) {
        next_chunk();
      }
      return true;
    }
    return false;
  }

 private:
  Atom property() const { return connection_.atoms().transfer_property; }
  Display* display() const { return connection_.display(); }

  void finish(Answer answer) {
    if (answer != Answer::value) bytes_.bytes.wipe();
    bytes_.answer = answer;
    atoms_.answer = answer;
    done_at_ = steady_clock::now();
  }

  void answered(bool with_property) {
    last_progress_ = steady_clock::now();
    if (!with_property) return finish(Answer::refused);
    if (atoms_wanted_) return read_atoms();
    const PropertyReply head(display(), window_, property(), 0, 0, false);
    if (!head.ok() || head.type() == None) return finish(Answer::refused);
    if (head.type() == connection_.atoms().incr) return start_incr();
    if (head.format() != 8) return finish(Answer::refused);
    if (head.bytes_after() > max_) return finish(Answer::too_large);
    read_data_ = true;
    const PropertyReply whole(display(), window_, property(), 0, words_for(head.bytes_after()),
                              true);
    if (!whole.ok() || whole.format() != 8) return finish(Answer::refused);
    bytes_.type = whole.type();
    bytes_.bytes = quivra_core::SecretString(whole.bytes().substr(0, max_));
    finish(Answer::value);
  }

  void read_atoms() {
    // At most `max_` items; the rest of a huge list is never transferred.
    const PropertyReply list(display(), window_, property(), 0, static_cast<std::uint32_t>(max_),
                             true);
    if (!list.ok() || list.format() != 32 ||
        (list.type() != XA_ATOM && list.type() != connection_.atoms().targets)) {
      return finish(Answer::refused);
    }
    const std::size_t count = std::min<std::size_t>(list.items(), max_);
    atoms_.atoms.reserve(count);
    for (std::size_t i = 0; i < count; ++i) atoms_.atoms.push_back(static_cast<Atom>(list.word(i)));
    atoms_.cut = list.bytes_after() > 0;
    finish(Answer::value);
  }

  void start_incr() {
    {
      const PropertyReply announcement(display(), window_, property(), 0, 1, false);
      // The announcement is a lower bound of the size: above the cap, the transfer never starts.
      if (announcement.format() != 32 || announcement.items() != 1) return finish(Answer::refused);
      const unsigned long announced = announcement.word(0);
      if (announced > max_) return finish(Answer::too_large);
      bytes_.bytes.reserve(static_cast<std::size_t>(announced));
    }
    incr_ = true;
    // Deleting the announcement asks the owner for the first chunk.
    xcb_connection_t* xcb = XGetXCBConnection(display());
    xcb_delete_property(xcb, static_cast<xcb_window_t>(window_),
                        static_cast<xcb_atom_t>(property()));
    xcb_flush(xcb);
  }

  void next_chunk() {
    last_progress_ = steady_clock::now();
    read_data_ = true;
    // One read takes the chunk, at most the room the cap leaves (rounded up to a word): anything
    // more means the value is too large, and the rest is never copied.
    const std::size_t room = max_ - bytes_.bytes.size();
    const PropertyReply chunk(display(), window_, property(), 0, words_for(room), true);
    if (!chunk.ok() || chunk.type() == None) return;
    if (chunk.format() != 8) return finish(Answer::refused);
    if (chunk.bytes().size() > room || chunk.bytes_after() > 0) return finish(Answer::too_large);
    if (chunk.bytes().empty()) return finish(Answer::value);
    bytes_.type = chunk.type();
    bytes_.bytes.append(chunk.bytes());
  }

  Connection& connection_;
  std::vector<Retired>& retired_;
  Window window_ = None;
  const std::size_t max_;
  const bool atoms_wanted_;
  bool incr_ = false;
  bool read_data_ = false;
  SteadyTime started_;
  SteadyTime last_progress_;
  std::optional<SteadyTime> done_at_;
  FetchedBytes bytes_;
  FetchedAtoms atoms_;
};

SelectionReader::SelectionReader(Connection& connection, std::chrono::milliseconds reply_timeout)
    : connection_(connection), reply_timeout_(reply_timeout) {}

SelectionReader::~SelectionReader() {
  forget_all();
  for (const Retired& window : retired_) destroy_window(connection_, window.window);
}

SelectionReader::Request& SelectionReader::request_for(Atom target, std::size_t max, bool atoms) {
  auto found = requests_.find(target);
  if (found != requests_.end() && found->second->max() != max) {
    requests_.erase(found);
    found = requests_.end();
  }
  if (found == requests_.end()) {
    found =
        requests_
            .emplace(target, std::make_unique<Request>(connection_, retired_, target, max, atoms))
            .first;
  }
  return *found->second;
}

SelectionReader::Request* SelectionReader::await(Atom target, SteadyTime deadline, bool& changed) {
  const std::uint64_t generation = generation_;
  const SteadyTime call_start = steady_clock::now();
  const auto request = [&]() -> Request* {
    if (generation_ != generation) return nullptr;
    const auto found = requests_.find(target);
    return found == requests_.end() ? nullptr : found->second.get();
  };
  // Progress restarts the reply wait, never past the caller's deadline.
  const auto until = [&] {
    const Request* r = request();
    const SteadyTime since = r ? std::max(call_start, r->last_progress()) : call_start;
    return std::min(deadline, since + reply_timeout_);
  };
  connection_.wait_until(
      [&] {
        const Request* r = request();
        // Asked after every event too, so an owner flooding us with events cannot hold the call.
        return r == nullptr || r->done() || steady_clock::now() >= until();
      },
      until);
  changed = generation_ != generation;
  return request();
}

FetchedAtoms SelectionReader::targets(std::size_t max_atoms, SteadyTime deadline) {
  const Atom target = connection_.atoms().targets;
  request_for(target, max_atoms, true);
  bool changed = false;
  const Request* request = await(target, deadline, changed);
  if (changed) return FetchedAtoms{Answer::changed, {}};
  if (request == nullptr || !request->done()) return FetchedAtoms{Answer::no_reply, {}};
  return request->atoms();
}

FetchedBytes SelectionReader::bytes(Atom target, std::size_t max_bytes, SteadyTime deadline) {
  request_for(target, max_bytes, false);
  bool changed = false;
  Request* request = await(target, deadline, changed);
  if (changed) return FetchedBytes{Answer::changed, None, {}};
  if (request == nullptr || !request->done()) return FetchedBytes{Answer::no_reply, None, {}};
  FetchedBytes fetched = request->take_bytes();
  requests_.erase(target);
  return fetched;
}

void SelectionReader::forget_all() {
  ++generation_;
  requests_.clear();
}

bool SelectionReader::claims(const XEvent& event) const {
  if (event.type != SelectionNotify && event.type != PropertyNotify) return false;
  return std::any_of(requests_.begin(), requests_.end(), [&](const auto& entry) {
    return entry.second->window() == event.xany.window;
  });
}

bool SelectionReader::handle(const XEvent& event) {
  for (auto& [target, request] : requests_) {
    if (request->handle(event)) return true;
  }
  return false;
}

std::optional<SteadyTime> SelectionReader::next_deadline() const {
  // Retired in order, so the first goes first.
  std::optional<SteadyTime> next;
  if (!retired_.empty()) next = retired_.front().destroy_at;
  for (const auto& [target, request] : requests_) {
    // The TARGETS list stays for the change.
    if (target == connection_.atoms().targets && request->done()) continue;
    if (!next || request->drop_at() < *next) next = request->drop_at();
  }
  return next;
}

void SelectionReader::expire(SteadyTime now) {
  std::erase_if(requests_, [&](const auto& entry) {
    const auto& [target, request] = entry;
    if (target == connection_.atoms().targets && request->done()) return false;
    return request->drop_at() <= now;
  });
  const auto due = std::find_if(retired_.begin(), retired_.end(),
                                [&](const Retired& window) { return window.destroy_at > now; });
  for (auto it = retired_.begin(); it != due; ++it) {
    destroy_window(connection_, it->window);
  }
  retired_.erase(retired_.begin(), due);
}

}  // namespace quivra_desktop_lib::platform::x11
