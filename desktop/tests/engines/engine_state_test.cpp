#include "engines/engine_state.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/recording_shell.hpp"

namespace quivra_desktop_lib::engines {
namespace {

class EngineStateTest : public ::testing::Test {
 protected:
  EngineEnvironment environment() {
    EngineEnvironment env;
    env.home = "/home/u";
    // Four ports. The Ollama title in the JSON test shows the third one, 1003.
    env.ports = LoopbackPorts{1001, 1002, 1003, 1004};
    return env;
  }

  std::shared_ptr<quivra_test::RecordingShell> shell_ =
      std::make_shared<quivra_test::RecordingShell>();
  AppHandle app_ = quivra_test::make_app_handle(shell_);
  EngineState state_{environment()};
};

TEST_F(EngineStateTest, StatusJsonHasItsTwelveKeysInOrder) {
  // Slot 2 is the Ollama engine, as its id "ollama_lfm3" in the expected JSON shows.
  EngineUnitStatus status = state_.inner.slots[2];
  status.phase = EnginePhase::not_installed;
  // Keys keep a fixed order and camelCase names, and an absent last_error is written as null.
  EXPECT_EQ(to_json(status).dump(),
            R"js({"id":"ollama_lfm3","title":"Ollama LFM3 (127.0.0.1:1003)","modelRepo":"lfm3",)js"
            R"("sizeHint":"~1.1 GB","port":1003,"installed":false,"running":false,)"
            R"("managedByQuivra":false,"phase":"not_installed","progressPct":0,"message":"",)"
            R"("lastError":null})");
  // A byte that is not valid UTF-8 in the error is replaced by U+FFFD rather than making the dump
  // fail.
  status.last_error = "boom \xFF";
  EXPECT_EQ(to_json(status)["lastError"], "boom \uFFFD");
}

TEST_F(EngineStateTest, UpdateWritesTheChosenSlotAndEmitsTheWholeOverview) {
  struct Row {
    const char* name;
    std::string_view id;
    std::size_t slot;
    EnginePhase phase;
    std::optional<std::string> last_error;
    bool marks_running;
  };
  // Slots are indexed 0 gliner2, 1 lfm3_mlx, 2 ollama_lfm3. Any unrecognised id falls through to
  // slot 2.
  const Row rows[] = {
      {"gliner2", "gliner2", 0, EnginePhase::installing, std::nullopt, false},
      {"lfm3", "lfm3_mlx", 1, EnginePhase::error, "bad", false},
      {"ollama", "ollama_lfm3", 2, EnginePhase::starting, std::nullopt, false},
      {"unknown ids write the Ollama slot", "foo", 2, EnginePhase::stopped, "x", false},
      {"running marks installed and running", "gliner2", 0, EnginePhase::running, std::nullopt,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EngineState state(environment());
    // Seeding last_error shows the update overwrites it, clearing it when nullopt is passed.
    state.inner.slots[row.slot].last_error = "earlier";
    // A copy of every slot, so the untouched ones can be compared after the update.
    const auto before = state.inner.slots;
    shell_->clear();
    update_status(state, app_, row.id, row.phase, 42, "msg", row.last_error);
    for (std::size_t i = 0; i < 3; ++i) {
      if (i != row.slot) {
        EXPECT_EQ(state.inner.slots[i], before[i]);
      }
    }
    const auto& slot = state.inner.slots[row.slot];
    EXPECT_EQ(slot.phase, row.phase);
    EXPECT_EQ(slot.progress_pct, 42);
    EXPECT_EQ(slot.message, "msg");
    EXPECT_EQ(slot.last_error, row.last_error);
    // Only the running phase sets installed and running to true; after any other phase here both
    // are false.
    EXPECT_EQ(slot.installed, row.marks_running);
    EXPECT_EQ(slot.running, row.marks_running);
    const auto events = shell_->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "quivra://engine-progress");
    // The payload equals a locked snapshot taken after the update, so each event carries every
    // slot, not only the changed one.
    EXPECT_EQ(events[0].payload, to_json(snapshot_locked(state)));
    EXPECT_EQ(events[0].payload["enginesDir"], "/home/u/.quivra/engines");
  }
}

TEST_F(EngineStateTest, WithoutAHandleNothingIsEmitted) {
  // With no app handle the slot is still written; only the emission is skipped.
  update_status(state_, std::nullopt, "gliner2", EnginePhase::stopped, 0, "quiet");
  EXPECT_TRUE(shell_->events().empty());
  EXPECT_EQ(state_.inner.slots[0].message, "quiet");
}

// The emit hook calls update_status again from inside the first emission. The test finishes only
// if the state lock is not held while emitting.
TEST_F(EngineStateTest, SinkThatReportsAgainDoesNotDeadlock) {
  int nested = 0;
  shell_->set_emit_hook([&](std::string_view, const nlohmann::ordered_json&) {
    // The counter limits nesting to one level so the hook does not recurse without end.
    if (nested++ == 0) update_status(state_, app_, "ollama_lfm3", EnginePhase::running, 100, "b");
  });
  update_status(state_, app_, "gliner2", EnginePhase::installing, 5, "a");
  EXPECT_EQ(shell_->events().size(), 2u);
  EXPECT_EQ(state_.inner.slots[2].message, "b");
}

TEST_F(EngineStateTest, EnginesDirIsEmptyWithoutHome) {
  EngineEnvironment env;
  EngineState state(env);
  // Without a home, enginesDir is an empty string rather than missing.
  EXPECT_EQ(to_json(snapshot_locked(state))["enginesDir"], "");
}

}  // namespace
}  // namespace quivra_desktop_lib::engines
