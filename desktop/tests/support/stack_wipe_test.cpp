#include "support/stack_wipe.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

namespace quivra_desktop_lib::support {
namespace {

constexpr char kMarker[] = "IBAN CH93 0076 2011 6238 5295 7";

// A call `Depth` bytes deep that leaves the marker at its far end, as a scrub leaves text in a
// short string or local buffer; where the marker was. A plain frame, on the real stack.
template <std::size_t Depth>
[[gnu::noinline, gnu::no_sanitize_address]] std::uintptr_t leave_marker() {
  char frame[Depth];
  std::memcpy(frame, kMarker, sizeof kMarker);
  asm volatile("" : : "r"(frame) : "memory");
  return reinterpret_cast<std::uintptr_t>(frame);
}

[[gnu::noinline, gnu::no_sanitize_address]] bool still_there(std::uintptr_t where) {
  const volatile char* bytes = reinterpret_cast<const volatile char*>(where);
  for (std::size_t i = 0; i < sizeof kMarker; ++i) {
    if (bytes[i] != kMarker[i]) return false;
  }
  return true;
}

template <std::size_t Depth>
void expect_gone_after_wipe() {
  const std::uintptr_t where = leave_marker<Depth>();
  ASSERT_TRUE(still_there(where)) << "the check cannot see the marker at all";
  wipe_stack_below();
  EXPECT_FALSE(still_there(where));
}

TEST(WipeStackBelow, FinishedCallsLeaveNothingOnTheStack) {
  SCOPED_TRACE("main thread, within its fixed depth");
  expect_gone_after_wipe<200 * 1024>();
  for (const bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "another thread, pages handed back" : "another thread, near the caller");
    std::thread([deep] {
      if (deep) {
        expect_gone_after_wipe<1024 * 1024>();
      } else {
        expect_gone_after_wipe<48 * 1024>();
      }
    }).join();
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::support
