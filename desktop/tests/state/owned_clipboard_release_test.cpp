#include "state/owned_clipboard_release.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/forwarding_desktop.hpp"
#include "platform/simulated/simulated_desktop.hpp"

namespace quivra_desktop_lib::state {
namespace {

TEST(ReleaseOwnedClipboard, ClearsOnlyTheApplicationsOwnUnchangedItem) {
  struct Row {
    const char* name;
    bool owned_record;      // owned_clipboard names the item on the clipboard
    bool own_write_record;  // own_write_change_count names it
    bool changed_since;     // another application copied after our write
    bool cleared;
    bool newer_own_write = false;  // we wrote again after the item the owned record names
  };
  const std::vector<Row> rows = {
      {"owned record, unchanged", true, false, false, true},
      {"own write only, unchanged", false, true, false, true},
      {"owned record, changed since", true, true, true, false},
      {"neither record", false, false, false, false},
      // A rehydration written over our scrubbed item leaves the owned record behind.
      {"own write newer than the owned record", true, false, false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::simulated::SimulatedDesktop desktop;
    InnerState state(std::make_shared<quivra_core::SimulatedClock>(), Environment::with({}));
    const std::int64_t ours = desktop.copy_text("[EMAIL_1]");
    if (row.owned_record) state.owned_clipboard = OwnedClipboard{"clip-1", ours, false};
    if (row.own_write_record) state.own_write_change_count = ours;
    if (row.newer_own_write) state.own_write_change_count = desktop.copy_text("anna@example.ch");
    if (row.changed_since) desktop.copy_text("newer");
    const std::int64_t before = desktop.change_count();

    release_owned_clipboard(state, desktop);

    EXPECT_FALSE(state.owned_clipboard.has_value());
    EXPECT_EQ(desktop.change_count() != before, row.cleared);
    if (row.cleared) {
      EXPECT_EQ(state.own_write_change_count, desktop.change_count());
      EXPECT_TRUE(desktop.item_types()->empty());
    } else {
      EXPECT_EQ(state.own_write_change_count,
                row.own_write_record ? std::optional(ours) : std::nullopt);
    }
  }
}

// A clear the backend fails leaves the item for the watcher, and says so; a later wipe clears it
// too, though no other record names it any more.
TEST(ReleaseOwnedClipboard, AClearTheBackendFailsIsKeptUntilOneSucceeds) {
  platform::simulated::SimulatedDesktop desktop;
  platform::testing::ForwardingDesktop failing(desktop);
  failing.failing_writes = 1;
  failing.failing_write_message = "not the owner";
  InnerState state(std::make_shared<quivra_core::SimulatedClock>(), Environment::with({}));
  const std::int64_t ours = desktop.copy_text("anna@example.ch");
  state.owned_clipboard = OwnedClipboard{"clip-1", ours, false};

  ::testing::internal::CaptureStderr();
  release_owned_clipboard(state, failing);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quivra: taking our item off the clipboard failed (not the owner); trying again on the "
            "next tick\n");
  EXPECT_EQ(desktop.change_count(), ours);
  EXPECT_FALSE(state.owned_clipboard.has_value());
  EXPECT_EQ(state.own_write_change_count, std::nullopt);
  EXPECT_EQ(state.unreleased_count, ours);

  release_owned_clipboard(state, failing);
  EXPECT_TRUE(desktop.item_types()->empty());
  EXPECT_EQ(state.own_write_change_count, desktop.change_count());
  EXPECT_EQ(state.unreleased_count, std::nullopt);
}

}  // namespace
}  // namespace quivra_desktop_lib::state
