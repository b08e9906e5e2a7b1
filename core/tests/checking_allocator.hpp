#pragma once

#include <cstddef>
#include <string_view>

// Replaces the C library's free and realloc (so operator delete and every library's frees too)
// with versions that, while armed, read every block as it is freed and count the blocks that
// still hold one of the watched strings. Linked into one test program only, which must be built
// without AddressSanitizer: that brings an allocator of its own.
namespace quivra_core::testing {

// Starts watching for `markers` (the views must outlive the watch); resets the count.
void arm_wipe_check(const std::string_view* markers, std::size_t count) noexcept;
// Stops watching; returns the number of freed blocks that held a marker while armed.
std::size_t disarm_wipe_check() noexcept;
// Freed blocks that held a marker since arming.
[[nodiscard]] std::size_t wipe_check_hits() noexcept;
// Counts a live region that holds a marker as a hit too, for memory that is never freed (an
// object on the stack, say).
void check_live_region(const void* data, std::size_t size) noexcept;

}  // namespace quivra_core::testing
