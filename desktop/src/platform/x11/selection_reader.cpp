#include "platform/x11/selection_reader.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/x11/text_forms.hpp"
#include "platform/x11/x11_property.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

using std::chrono::steady_clock;

// An owner that has not finished answering this long after it was asked is not waited for any
// more; a later call asks it again.
constexpr std::chrono::seconds kAbandonAfter{10};
// An answer that came after its caller gave up waits this long for the next caller, then is wiped.
constexpr std::chrono::seconds kCollectWithin{2};

void destroy_window(const Connection& connection, Window window) {
  xcb_destroy_window(XGetXCBConnection(connection.display()), static_cast<xcb_window_t>(window));
}

// Whether an answer's property type names a plain-text form.
bool typed_as_text(Connection& connection, Atom type) {
  const Atoms& atoms = connection.atoms();
  if (type == XA_STRING || type == atoms.utf8_string || type == atoms.text_plain_utf8 ||
      type == atoms.compound_text) {
    return true;
  }
  const std::vector<std::string> names =
      connection.atom_names().names_of(connection.display(), {type});
  return !names.empty() && plain_text_encoding(names.front()).has_value();
}

// Length of the whole property in 32-bit units for a read.
std::uint32_t words_for(std::size_t bytes) {
  return static_cast<std::uint32_t>((bytes + 3) / 4);
}

}  // namespace

// One conversion: the owner's answer lands in a property of an unmapped window of its own. Once
// the request is dropped nothing on that window is read any more; the window goes with the request
// when the owner has ended its answer, else it is retired until the owner has.
class SelectionReader::Request {
 public:
  Request(Connection& connection, RetiredWindows& retired, Atom target, Want want)
      : connection_(connection), retired_(retired), want_(want) {
    xcb_connection_t* xcb = XGetXCBConnection(connection.display());
    const xcb_window_t window = xcb_generate_id(xcb);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(
        xcb, XCB_COPY_FROM_PARENT, window, static_cast<xcb_window_t>(connection.root()), -10, -10,
        1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    window_ = window;
    xcb_convert_selection(xcb, window, static_cast<xcb_atom_t>(connection.atoms().clipboard),
                          static_cast<xcb_atom_t>(target), static_cast<xcb_atom_t>(property()),
                          XCB_CURRENT_TIME);
    xcb_flush(xcb);
    started_ = last_progress_ = steady_clock::now();
  }
  ~Request() {
    if (window_ != None) {
      if (done()) {
        destroy_window(connection_, window_);
      } else if (incr_) {
        retired_.drain(window_, RetiredWindows::Left::nothing);
      } else {
        retired_.await_answer(window_);
      }
    }
    bytes_.bytes.wipe();
    // The owner's bytes passed through the connection's input buffer.
    if (read_data_) connection_.scrub_input_buffer();
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  Window window() const { return window_; }
  const Want& want() const { return want_; }
  bool done() const { return done_at_.has_value(); }
  SteadyTime last_progress() const { return last_progress_; }
  // When it is dropped unless taken: unanswered, or answered and not collected.
  SteadyTime drop_at() const {
    return done_at_ ? *done_at_ + kCollectWithin : started_ + kAbandonAfter;
  }
  FetchedBytes take_bytes() { return std::move(bytes_); }
  // The window whose transfer was given up and goes on draining, for the call to wait on; None
  // when there is none.
  Window drained_window() const { return drained_window_; }
  const FetchedAtoms& atoms() const { return atoms_; }

  bool handle(const XEvent& event) {
    if (window_ == None) return false;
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
  // An answer of this type is no text of a form asked without being listed.
  bool unlisted_non_text(Atom type) const {
    return want_.unlisted_text && !typed_as_text(connection_, type);
  }

  void finish(Answer answer) {
    if (answer != Answer::value) bytes_.bytes.wipe();
    bytes_.answer = answer;
    atoms_.answer = answer;
    done_at_ = steady_clock::now();
  }

  // Ends the request with `answer` while the owner's INCR transfer goes on: the window drains it
  // to its end, so the owner is free to serve the next reader. An owner sending more than is
  // taken, or another form, goes on sending, and the call waits for that; one that sent a chunk
  // in a shape no reader takes may have stopped.
  void give_up_transfer(Answer answer, RetiredWindows::Left left) {
    finish(answer);
    retired_.drain(window_, left);
    if (answer != Answer::refused) drained_window_ = window_;
    window_ = None;
  }

  void answered(bool with_property) {
    last_progress_ = steady_clock::now();
    if (!with_property) return finish(Answer::refused);
    if (want_.atoms) return read_atoms();
    const PropertyReply head(display(), window_, property(), 0, 0, false);
    if (!head.ok() || head.type() == None) return finish(Answer::refused);
    if (head.type() == connection_.atoms().incr) return start_incr();
    // Before its size: an owner may send its one form, however large, whatever is asked.
    if (unlisted_non_text(head.type())) return finish(Answer::not_text);
    if (head.format() != 8) return finish(Answer::refused);
    if (head.bytes_after() > want_.max) return finish(Answer::too_large);
    read_data_ = true;
    const PropertyReply whole(display(), window_, property(), 0, words_for(head.bytes_after()),
                              true);
    if (!whole.ok() || whole.format() != 8) return finish(Answer::refused);
    bytes_.type = whole.type();
    bytes_.bytes = quivra_core::SecretString(whole.bytes().substr(0, want_.max));
    finish(Answer::value);
  }

  void read_atoms() {
    // At most `max` items; the rest of a huge list is never transferred.
    const PropertyReply list(display(), window_, property(), 0,
                             static_cast<std::uint32_t>(want_.max), true);
    if (!list.ok() || list.format() != 32 ||
        (list.type() != XA_ATOM && list.type() != connection_.atoms().targets)) {
      return finish(Answer::refused);
    }
    const std::size_t count = std::min<std::size_t>(list.items(), want_.max);
    atoms_.atoms.reserve(count);
    for (std::size_t i = 0; i < count; ++i) atoms_.atoms.push_back(static_cast<Atom>(list.word(i)));
    atoms_.cut = list.bytes_after() > 0;
    finish(Answer::value);
  }

  void start_incr() {
    {
      // A lower bound of the size; xclip announces none.
      const PropertyReply announcement(display(), window_, property(), 0, 1, false);
      if (announcement.format() != 32 || announcement.items() > 1) {
        return give_up_transfer(Answer::refused, RetiredWindows::Left::announcement);
      }
      announced_ = announcement.word(0);
    }
    // Above the cap no chunk is read. An answer to a form asked unlisted may be no text at all,
    // which its first chunk's type tells.
    if (announced_ > want_.max && !want_.unlisted_text) {
      return give_up_transfer(Answer::too_large, RetiredWindows::Left::announcement);
    }
    if (announced_ <= want_.max) bytes_.bytes.reserve(static_cast<std::size_t>(announced_));
    incr_ = true;
    // Deleting the announcement asks the owner for the first chunk.
    xcb_connection_t* xcb = XGetXCBConnection(display());
    xcb_delete_property(xcb, static_cast<xcb_window_t>(window_),
                        static_cast<xcb_atom_t>(property()));
    xcb_flush(xcb);
  }

  void next_chunk() {
    last_progress_ = steady_clock::now();
    if (want_.unlisted_text && !type_checked_) {
      const PropertyReply head(display(), window_, property(), 0, 0, false);
      if (!head.ok() || head.type() == None) return;
      type_checked_ = true;
      if (unlisted_non_text(head.type())) {
        return give_up_transfer(Answer::not_text, RetiredWindows::Left::chunk);
      }
      if (announced_ > want_.max) {
        return give_up_transfer(Answer::too_large, RetiredWindows::Left::chunk);
      }
    }
    read_data_ = true;
    // One read takes the chunk, at most the room the cap leaves (rounded up to a word): anything
    // more means the value is too large, and the rest is never copied.
    const std::size_t room = want_.max - bytes_.bytes.size();
    const PropertyReply chunk(display(), window_, property(), 0, words_for(room), true);
    if (!chunk.ok() || chunk.type() == None) return;
    // The read deleted the chunk only if it took all of it.
    const auto left =
        chunk.bytes_after() > 0 ? RetiredWindows::Left::chunk : RetiredWindows::Left::nothing;
    if (chunk.format() != 8) return give_up_transfer(Answer::refused, left);
    if (chunk.bytes().size() > room || chunk.bytes_after() > 0) {
      return give_up_transfer(Answer::too_large, left);
    }
    if (chunk.bytes().empty()) return finish(Answer::value);
    bytes_.type = chunk.type();
    bytes_.bytes.append(chunk.bytes());
  }

  Connection& connection_;
  RetiredWindows& retired_;
  Window window_ = None;
  Window drained_window_ = None;
  const Want want_;
  bool incr_ = false;
  bool type_checked_ = false;
  unsigned long announced_ = 0;
  bool read_data_ = false;
  SteadyTime started_;
  SteadyTime last_progress_;
  std::optional<SteadyTime> done_at_;
  FetchedBytes bytes_;
  FetchedAtoms atoms_;
};

SelectionReader::SelectionReader(Connection& connection, std::chrono::milliseconds reply_timeout)
    : connection_(connection), reply_timeout_(reply_timeout), retired_(connection) {}

SelectionReader::~SelectionReader() {
  forget_all();
}

SelectionReader::Request& SelectionReader::request_for(Atom target, const Want& want) {
  auto found = requests_.find(target);
  if (found != requests_.end() && !(found->second->want() == want)) {
    requests_.erase(found);
    found = requests_.end();
  }
  if (found == requests_.end()) {
    found =
        requests_.emplace(target, std::make_unique<Request>(connection_, retired_, target, want))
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
  request_for(target, Want{max_atoms, true, false});
  bool changed = false;
  const Request* request = await(target, deadline, changed);
  if (changed) return FetchedAtoms{Answer::changed, {}};
  if (request == nullptr || !request->done()) return FetchedAtoms{Answer::no_reply, {}};
  return request->atoms();
}

FetchedBytes SelectionReader::bytes(Atom target, std::size_t max_bytes, SteadyTime deadline,
                                    bool unlisted_text) {
  request_for(target, Want{max_bytes, false, unlisted_text});
  bool changed = false;
  Request* request = await(target, deadline, changed);
  if (changed) return FetchedBytes{Answer::changed, None, {}};
  if (request == nullptr || !request->done()) return FetchedBytes{Answer::no_reply, None, {}};
  FetchedBytes fetched = request->take_bytes();
  const Window drained = request->drained_window();
  requests_.erase(target);
  // The next request waits for the end of the transfer given up: an owner such as xclip sends
  // one at a time and drops requests meanwhile.
  if (drained != None) {
    const SteadyTime until = std::min(deadline, steady_clock::now() + reply_timeout_);
    connection_.wait_until([&] { return !retired_.holds(drained); }, [&] { return until; });
  }
  return fetched;
}

void SelectionReader::forget_all() {
  ++generation_;
  requests_.clear();
}

bool SelectionReader::claims(const XEvent& event) const {
  if (event.type != SelectionNotify && event.type != PropertyNotify) return false;
  return retired_.claims(event) ||
         std::any_of(requests_.begin(), requests_.end(), [&](const auto& entry) {
           return entry.second->window() == event.xany.window;
         });
}

bool SelectionReader::handle(const XEvent& event) {
  for (auto& [target, request] : requests_) {
    if (request->handle(event)) return true;
  }
  return retired_.handle(event);
}

std::optional<SteadyTime> SelectionReader::next_deadline() const {
  std::optional<SteadyTime> next = retired_.next_deadline();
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
  retired_.expire(now);
}

}  // namespace quivra_desktop_lib::platform::x11
