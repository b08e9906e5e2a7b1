#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/x11/x11_connection.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::x11 {

// How long the CLIPBOARD owner may take: for each reply it owes (the conversion, every INCR
// chunk) and for one whole request. A request that runs out counts as unanswered.
struct ReadLimits {
  std::chrono::milliseconds per_reply{500};
  std::chrono::milliseconds per_request{2000};
};

enum class Answer { value, refused, no_reply, too_large };

struct FetchedBytes {
  Answer answer = Answer::refused;
  // Property type the owner answered with (for `value` only).
  Atom type = None;
  quivra_core::SecretString bytes;
};

struct FetchedAtoms {
  Answer answer = Answer::refused;
  std::vector<Atom> atoms;
};

// Asks the CLIPBOARD owner for `target` as 8-bit data. The size is learned before any byte is read
// (the property length or the INCR announcement): above `max_bytes` the answer is `too_large` and
// nothing is copied; an INCR transfer stops as soon as it would pass `max_bytes`. Every buffer
// that held the bytes on the way is wiped. Each request uses a fresh window of its own, so a late
// or hostile owner cannot write into a later request.
[[nodiscard]] FetchedBytes fetch_bytes(Connection& connection, Atom target, std::size_t max_bytes,
                                       const ReadLimits& limits);

// Asks the CLIPBOARD owner for its TARGETS; at most `max_atoms` of them are read.
[[nodiscard]] FetchedAtoms fetch_targets(Connection& connection, std::size_t max_atoms,
                                         const ReadLimits& limits);

}  // namespace quivra_desktop_lib::platform::x11
