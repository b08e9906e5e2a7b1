#pragma once

#include <cstddef>

namespace quivra_desktop_lib::platform::x11 {

// What a connection has done with the events it read, since it opened.
struct EventCounts {
  std::size_t read = 0;
  std::size_t dropped = 0;
  // The most that ever waited to be handled later.
  std::size_t most_waiting = 0;
};

}  // namespace quivra_desktop_lib::platform::x11
