/*
 * Checks how DesktopState handles a lock whose holder threw. lock_state repairs such a fault once
 * by wiping session data, while lock_raw reports the fault and leaves the repair to its caller.
 * Both tests start from the same faulted state built by fill_and_fault.
 */
#include "state/desktop_state.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace quivra_desktop_lib::state {
namespace {

class DesktopStateLock : public ::testing::Test {
 protected:
  // Session data, a setting, a rule and a counter, then a holder that fails mid-section.
  void fill_and_fault() {
    {
      auto guard = lock_state(state_);
      ASSERT_TRUE(guard->vault.allocate_or_record("anna", "PERSON", "Anna", "L4", "ner", {}));
      history::ClipboardHistoryEntry entry;
      entry.id = guard->take_clip_id();
      entry.real_text = quivra_core::SecretString("Anna");
      guard->history.push_back(std::move(entry));
      guard->owned_clipboard = OwnedClipboard{"clip-1", 3, true};
      guard->counters.person_count = 1;
      guard->policy_mode = PolicyMode::fail_closed;
      guard->rules.pop_back();
    }
    // Throwing while the guard is held leaves the lock faulted, with the half-written summary in
    // place.
    try {
      auto guard = lock_state(state_);
      guard->last_event_summary = "half written";
      throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
  }

  DesktopState state_{std::make_shared<quivra_core::SimulatedClock>(), Environment::with({})};
};

TEST_F(DesktopStateLock, AFaultedLockIsRepairedOnceByWipingSessionData) {
  fill_and_fault();
  {
    auto guard = lock_state(state_);
    EXPECT_TRUE(guard->history.empty());
    EXPECT_TRUE(guard->vault.is_shredded());
    EXPECT_FALSE(guard->owned_clipboard.has_value());
    EXPECT_EQ(guard->last_event_summary,
              "Recovered from lock fault · RAM vault & history shredded");
    // 57 is a byte count: the text has 56 characters, and the middle dot takes two bytes in UTF-8.
    EXPECT_EQ(guard->last_event_summary.size(), 57u);
    // Counters, policy mode and the shortened rules survive the repair. Only session data is
    // wiped, and shred_generation counts that one shred.
    EXPECT_EQ(guard->counters.person_count, 1u);
    EXPECT_EQ(guard->policy_mode, PolicyMode::fail_closed);
    EXPECT_EQ(guard->rules.size(), 4u);
    EXPECT_EQ(guard->shred_generation, 1u);
    guard->last_event_summary = "x";
  }
  // A second lock finds no fault, so the x write survives and the generation stays 1.
  auto guard = lock_state(state_);
  EXPECT_EQ(guard->last_event_summary, "x");
  EXPECT_EQ(guard->shred_generation, 1u);
}

TEST_F(DesktopStateLock, ARawLockReportsTheFaultAndLeavesTheRepairToItsCaller) {
  fill_and_fault();
  {
    // lock_raw hands back the faulted data untouched, with the history entry still there.
    auto guard = state_.lock_raw();
    ASSERT_TRUE(guard.poisoned());
    EXPECT_EQ(guard->history.size(), 1u);
    guard->shred_all_ram();
    // The caller shreds and clears the fault itself. The next lock_state then does no repair and
    // keeps the half-written summary.
    state_.clear_fault();
  }
  auto guard = lock_state(state_);
  EXPECT_EQ(guard->last_event_summary, "half written");
  EXPECT_TRUE(guard->history.empty());
  EXPECT_EQ(guard->shred_generation, 1u);
}

}  // namespace
}  // namespace quivra_desktop_lib::state
