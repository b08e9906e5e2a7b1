#pragma once

#include <cstddef>
#include <string_view>

// A replacement of the global operator new and delete (every sized, aligned and nothrow form) that,
// while armed, looks into every buffer as it is freed and counts the freed buffers that still hold
// one of the watched strings. Linked into one test executable only: it replaces the allocator of
// the whole process.
namespace quivra_core::testing {

// Starts watching for `markers` (the views must outlive the watch); resets the count.
void arm_wipe_check(const std::string_view* markers, std::size_t count) noexcept;
// Stops watching; returns the number of freed buffers that held a marker while armed.
std::size_t disarm_wipe_check() noexcept;
// Freed buffers that held a marker since arming.
[[nodiscard]] std::size_t wipe_check_hits() noexcept;
// Counts a live region that holds a marker as a hit too, for memory that is never freed through
// operator delete (an object on the stack, say).
void check_live_region(const void* data, std::size_t size) noexcept;

}  // namespace quivra_core::testing
