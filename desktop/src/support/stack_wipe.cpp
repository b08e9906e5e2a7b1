#include "support/stack_wipe.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quivra_desktop_lib::support {

namespace {

// Overwritten directly; the resident pages below it are handed back. Deep enough for a request or
// a scrub: handing pages back flushes every CPU's TLB and faults them in again on the next call,
// which costs far more than overwriting them.
constexpr std::size_t kNearBytes = 64 * 1024;
// The depth overwritten on the main thread: well past what any command or scrub reaches.
constexpr std::size_t kMainThreadBytes = 512 * 1024;

// Plain writes through a frame the sanitizer leaves alone, so the area is on the real stack and
// its stale shadow marks are not checked.
// Returns the lowest address overwritten.
template <std::size_t Bytes>
[[gnu::noinline, gnu::no_sanitize_address]] std::uintptr_t overwrite_below() noexcept {
  std::uint64_t area[Bytes / sizeof(std::uint64_t)];
  volatile std::uint64_t* words = area;
  for (std::size_t i = 0; i < Bytes / sizeof(std::uint64_t); ++i) words[i] = 0;
  asm volatile("" : : "r"(area) : "memory");
  return reinterpret_cast<std::uintptr_t>(area);
}

// Zeroes [from, to), an area of the stack far below the caller's frame and this one's.
[[gnu::noinline, gnu::no_sanitize_address]] void overwrite_range(std::uintptr_t from,
                                                                 std::uintptr_t to) noexcept {
  volatile std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(from);
  for (std::size_t i = 0; i < to - from; ++i) bytes[i] = 0;
}

// The lowest address of this thread's stack, or 0 for the main thread (whose stack grows into
// whatever is free below it) and when it cannot be told.
std::uintptr_t own_stack_low_end() noexcept {
  thread_local const std::uintptr_t low = []() -> std::uintptr_t {
    if (gettid() == getpid()) return 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* address = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &address, &size) == 0;
    pthread_attr_destroy(&attr);
    return known ? reinterpret_cast<std::uintptr_t>(address) : 0;
  }();
  return low;
}

// The lowest resident page in [from, to), or `to` when none is (or residency cannot be told, in
// which case the caller hands back nothing it could not see: only from the first page it saw).
std::uintptr_t lowest_resident_page(std::uintptr_t from, std::uintptr_t to,
                                    std::uintptr_t page) noexcept {
  constexpr std::size_t kPagesPerQuery = 1024;
  unsigned char resident[kPagesPerQuery];
  for (std::uintptr_t start = from; start < to;) {
    const std::size_t pages = std::min<std::size_t>(kPagesPerQuery, (to - start) / page);
    if (mincore(reinterpret_cast<void*>(start), pages * page, resident) != 0) return start;
    for (std::size_t i = 0; i < pages; ++i) {
      if ((resident[i] & 1) != 0) return start + i * page;
    }
    start += pages * page;
  }
  return to;
}

}  // namespace

void wipe_stack_below() noexcept {
  const std::uintptr_t low = own_stack_low_end();
  if (low == 0) {
    overwrite_below<kMainThreadBytes>();
    return;
  }
  const std::uintptr_t lowest = overwrite_below<kNearBytes>();
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // The rest of the page the overwrite ended in, so that page holds nothing either: it is
  // resident after every call, and handing it back each time is what the overwrite avoids.
  const std::uintptr_t to = lowest & ~(page - 1);
  // Whole pages of the stack only: a stack a caller provided may share its edge pages.
  const std::uintptr_t from = (low + page - 1) & ~(page - 1);
  if (to <= from) return;
  overwrite_range(to, lowest);
  // Only resident pages can hold anything, and a shallow call leaves none below: handing back
  // the whole stack each time would flush every CPU's TLB for nothing.
  const std::uintptr_t first = lowest_resident_page(from, to, page);
  if (first < to) (void)madvise(reinterpret_cast<void*>(first), to - first, MADV_DONTNEED);
}

}  // namespace quivra_desktop_lib::support
