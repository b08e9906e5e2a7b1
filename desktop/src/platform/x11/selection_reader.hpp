#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/x11/retired_windows.hpp"
#include "platform/x11/x11_connection.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::x11 {

// `no_reply`: the owner has not answered yet (the request stays in flight); `changed`: the
// clipboard changed before it answered; `not_text`: asked for a text form it did not list, the
// owner sent a form that is no text.
enum class Answer { value, refused, no_reply, too_large, changed, not_text };

struct FetchedBytes {
  Answer answer = Answer::refused;
  // Property type the owner answered with (for `value` only).
  Atom type = None;
  quivra_core::SecretString bytes;
};

struct FetchedAtoms {
  Answer answer = Answer::refused;
  std::vector<Atom> atoms;
  // The owner listed more than were read.
  bool cut = false;
};

// Requests to the CLIPBOARD owner that outlive the call that made them, so an owner that answers
// late is read rather than taken for an empty clipboard: its answer, INCR chunks included, is
// taken in whenever it arrives and handed to the next call that asks for the same target. All of
// it belongs to one change of the clipboard. Each request uses a fresh window of its own, so a
// late or hostile owner cannot write into another request. A call waits for the owner until its
// `deadline`, and no longer than `reply_timeout` after the owner's last sign of progress (the
// conversion's answer, an INCR chunk); one that runs out leaves its request in flight. A request
// given up lets its owner end the answer (RetiredWindows). Runs on the connection's thread.
class SelectionReader {
 public:
  SelectionReader(Connection& connection, std::chrono::milliseconds reply_timeout);
  ~SelectionReader();
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  // The owner's TARGETS, at most `max_atoms` of them (`cut` when it lists more); a list sent by
  // INCR or in another shape is refused. The list holds no user text and is kept for the current
  // change.
  [[nodiscard]] FetchedAtoms targets(std::size_t max_atoms, SteadyTime deadline);
  // `target` as 8-bit data; any other format, in the property or in any INCR chunk, is a refusal.
  // The size is learned before any byte is read (the property length or the INCR announcement):
  // above `max_bytes` the answer is `too_large` and nothing is copied; an INCR transfer stops as
  // soon as it would pass `max_bytes`. `unlisted_text`: a text form the owner did not list, to
  // which an owner may send the one form it holds whatever is asked; an answer whose type names
  // no plain-text form is then `not_text`, whatever its size (for INCR, by its first chunk's
  // type).
  // The answer is handed over once, and every buffer that held the bytes on the way is wiped.
  [[nodiscard]] FetchedBytes bytes(Atom target, std::size_t max_bytes, SteadyTime deadline,
                                   bool unlisted_text = false);

  // The clipboard changed: every request is abandoned and every answer not yet taken is wiped.
  void forget_all();
  // Whether `event` is for one of our requests.
  [[nodiscard]] bool claims(const XEvent& event) const;
  // Takes an event that answers one of our requests; false for every other event.
  bool handle(const XEvent& event);
  // When the oldest request or uncollected answer is due to be dropped.
  [[nodiscard]] std::optional<SteadyTime> next_deadline() const;
  void expire(SteadyTime now);

 private:
  class Request;
  // What a request asks for; a call wanting otherwise asks anew.
  struct Want {
    std::size_t max = 0;
    bool atoms = false;
    bool unlisted_text = false;

    friend bool operator==(const Want&, const Want&) = default;
  };

  Request& request_for(Atom target, const Want& want);
  // Waits until the request for `target` is answered or this call's time is up; the request, or
  // null when it is gone (`changed` tells whether the clipboard changed meanwhile).
  Request* await(Atom target, SteadyTime deadline, bool& changed);

  Connection& connection_;
  const std::chrono::milliseconds reply_timeout_;
  // Declared before the requests, whose destruction retires windows into it.
  RetiredWindows retired_;
  std::map<Atom, std::unique_ptr<Request>> requests_;
  std::uint64_t generation_ = 0;
};

}  // namespace quivra_desktop_lib::platform::x11
