#include "platform/x11/selection_reader.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdint>

#include "platform/x11/x11_property.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

using std::chrono::steady_clock;

// An unmapped window that receives one conversion; destroyed afterwards, so whatever the owner
// still writes goes nowhere.
class RequestorWindow {
 public:
  explicit RequestorWindow(Connection& connection) : display_(connection.display()) {
    id_ = XCreateSimpleWindow(display_, connection.root(), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, id_, PropertyChangeMask);
  }
  ~RequestorWindow() { XDestroyWindow(display_, id_); }
  RequestorWindow(const RequestorWindow&) = delete;
  RequestorWindow& operator=(const RequestorWindow&) = delete;
  Window id() const { return id_; }

 private:
  Display* display_;
  Window id_;
};

// One conversion in flight: the owner's answer lands in `property` on `window`.
struct Conversion {
  Connection& connection;
  Window window;
  Atom property;
  SteadyTime request_deadline;
  std::chrono::milliseconds per_reply;

  SteadyTime next_deadline() const {
    return std::min(request_deadline, steady_clock::now() + per_reply);
  }
};

// Sends the conversion request and waits for the owner's SelectionNotify.
Answer convert(Conversion& conversion, Atom target) {
  Connection& connection = conversion.connection;
  XConvertSelection(connection.display(), connection.atoms().clipboard, target, conversion.property,
                    conversion.window, CurrentTime);
  XEvent event;
  const Window window = conversion.window;
  const bool answered = connection.wait_for(
      [window](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window;
      },
      conversion.next_deadline(), event);
  if (!answered) return Answer::no_reply;
  return event.xselection.property == None ? Answer::refused : Answer::value;
}

bool wait_for_new_chunk(Conversion& conversion) {
  XEvent event;
  const Window window = conversion.window;
  const Atom property = conversion.property;
  return conversion.connection.wait_for(
      [window, property](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window &&
               e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
      },
      conversion.next_deadline(), event);
}

// Length of the whole property in 32-bit units for a read.
std::uint32_t words_for(std::size_t bytes) {
  return static_cast<std::uint32_t>((bytes + 3) / 4);
}

FetchedBytes receive_incr(Conversion& conversion, std::size_t max_bytes) {
  Display* display = conversion.connection.display();
  FetchedBytes result;
  {
    const PropertyReply announcement(display, conversion.window, conversion.property, 0, 1, false);
    // The announcement is a lower bound of the size: above the cap, the transfer is never started.
    if (announcement.format() != 32 || announcement.items() != 1) return result;
    const unsigned long announced = announcement.word(0);
    if (announced > max_bytes) {
      result.answer = Answer::too_large;
      return result;
    }
    result.bytes.reserve(static_cast<std::size_t>(announced));
  }
  // Deleting the announcement asks the owner for the first chunk.
  XDeleteProperty(display, conversion.window, conversion.property);
  for (;;) {
    if (!wait_for_new_chunk(conversion)) {
      result.bytes.wipe();
      result.answer = Answer::no_reply;
      return result;
    }
    // One read takes the chunk, at most the room the cap leaves (rounded up to a word): anything
    // more means the value is too large, and the rest is never copied.
    const std::size_t room = max_bytes - result.bytes.size();
    const PropertyReply chunk(display, conversion.window, conversion.property, 0, words_for(room),
                              true);
    if (!chunk.ok() || chunk.type() == None) continue;
    if (chunk.format() != 8 && (chunk.items() > 0 || chunk.bytes_after() > 0)) {
      result.bytes.wipe();
      result.answer = Answer::refused;
      return result;
    }
    if (chunk.bytes().size() > room || chunk.bytes_after() > 0) {
      result.bytes.wipe();
      result.answer = Answer::too_large;
      return result;
    }
    if (chunk.bytes().empty()) {
      result.answer = Answer::value;
      return result;
    }
    result.type = chunk.type();
    result.bytes.append(chunk.bytes());
  }
}

}  // namespace

FetchedBytes fetch_bytes(Connection& connection, Atom target, std::size_t max_bytes,
                         const ReadLimits& limits) {
  const RequestorWindow requestor(connection);
  Conversion conversion{connection, requestor.id(), connection.atoms().transfer_property,
                        steady_clock::now() + limits.per_request, limits.per_reply};
  FetchedBytes result;
  result.answer = convert(conversion, target);
  if (result.answer != Answer::value) return result;

  Display* display = connection.display();
  const PropertyReply head(display, requestor.id(), conversion.property, 0, 0, false);
  if (!head.ok() || head.type() == None) {
    result.answer = Answer::refused;
    return result;
  }
  if (head.type() == connection.atoms().incr) {
    return receive_incr(conversion, max_bytes);
  }
  if (head.format() != 8) {
    result.answer = Answer::refused;
    return result;
  }
  if (head.bytes_after() > max_bytes) {
    result.answer = Answer::too_large;
    return result;
  }
  const PropertyReply whole(display, requestor.id(), conversion.property, 0,
                            words_for(head.bytes_after()), true);
  if (!whole.ok() || whole.format() != 8) {
    result.answer = Answer::refused;
    return result;
  }
  result.type = whole.type();
  result.bytes = quivra_core::SecretString(whole.bytes().substr(0, max_bytes));
  return result;
}

FetchedAtoms fetch_targets(Connection& connection, std::size_t max_atoms,
                           const ReadLimits& limits) {
  const RequestorWindow requestor(connection);
  Conversion conversion{connection, requestor.id(), connection.atoms().transfer_property,
                        steady_clock::now() + limits.per_request, limits.per_reply};
  FetchedAtoms result;
  result.answer = convert(conversion, connection.atoms().targets);
  if (result.answer != Answer::value) return result;
  // Read at most `max_atoms` items; the rest of a huge list is never transferred. A list sent by
  // INCR or in another shape is treated as no list at all.
  const PropertyReply list(connection.display(), requestor.id(), conversion.property, 0,
                           static_cast<std::uint32_t>(max_atoms), true);
  if (!list.ok() || list.format() != 32 ||
      (list.type() != XA_ATOM && list.type() != connection.atoms().targets)) {
    result.answer = Answer::refused;
    return result;
  }
  const std::size_t count = std::min<std::size_t>(list.items(), max_atoms);
  result.atoms.reserve(count);
  for (std::size_t i = 0; i < count; ++i) result.atoms.push_back(static_cast<Atom>(list.word(i)));
  return result;
}

}  // namespace quivra_desktop_lib::platform::x11
