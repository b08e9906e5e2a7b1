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
  SCOPED_TRACE(testing::Message() << Depth << " bytes deep");
  const std::uintptr_t where = leave_marker<Depth>();
  ASSERT_TRUE(still_there(where)) << "the check cannot see the marker at all";
  wipe_stack_below();
  EXPECT_FALSE(still_there(where));
}

TEST(WipeStackBelow, FinishedCallsLeaveNothingOnTheStack) {
  SCOPED_TRACE("main thread, within its fixed depth");
  expect_gone_after_wipe<200 * 1024>();
  // Around the seam between the part overwritten and the part handed back, and far below it.
  std::thread([] {
    SCOPED_TRACE("another thread");
    expect_gone_after_wipe<4 * 1024>();
    expect_gone_after_wipe<48 * 1024>();
    expect_gone_after_wipe<63 * 1024>();
    expect_gone_after_wipe<65 * 1024>();
    expect_gone_after_wipe<67 * 1024>();
    expect_gone_after_wipe<69 * 1024>();
    expect_gone_after_wipe<80 * 1024>();
    expect_gone_after_wipe<1024 * 1024>();
  }).join();
}

}  // namespace
}  // namespace quivra_desktop_lib::support
