#pragma once

#include <cstdint>

#include "quivra_core/clock.hpp"

namespace quivra_desktop_lib::history {

// Whole seconds since 1970-01-01 00:00:00 UTC on `clock`'s wall time; 0 before that.
[[nodiscard]] std::uint64_t now_unix_sec(const quivra_core::Clock& clock);

}  // namespace quivra_desktop_lib::history
