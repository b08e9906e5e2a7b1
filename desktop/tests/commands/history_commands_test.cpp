/*
 * Tests the history commands through CommandHost, which exposes the app state under a lock, a
 * simulated desktop clipboard, the shell clock and helpers to add aged entries and invoke
 * commands. The tests fix the age at which list and copy drop entries and what copy writes and
 * records as the owned clipboard item. They also cover how a spent vault wipes the history, and
 * when delete and clear take our own item off the clipboard by comparing change counts. A last
 * test checks that none of these commands emits an event.
 */
#include "commands/history_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_identity.hpp"
#include "commands/command_host.hpp"
#include "platform/clipboard.hpp"
#include "platform/pasteboard_types.hpp"

namespace quivra_desktop_lib::commands {
namespace {

using history::HistoryKind;
using testing::CommandHost;

// The safe twin is the scrubbed text stored beside the real text; the tests check which of the two
// reaches the clipboard.
constexpr std::string_view kSafeTwin = "Mail [EMAIL_1] today";
constexpr std::string_view kRealText = "Mail anna.keller@example.ch today";

// Builds the argument object copy_history_entry reads; the key order is kept as written.
std::string copy_args(std::string_view id, bool use_safe_twin) {
  return nlohmann::ordered_json{{"id", id}, {"useSafeTwin", use_safe_twin}}.dump();
}
std::string id_args(std::string_view id) {
  return nlohmann::ordered_json{{"id", id}}.dump();
}

// An entry is dropped from list and copy once its age reaches 1800 seconds: 1799 is kept and 1800
// is dropped. A negative age, from a timestamp ahead of the clock, is kept, even with a wall clock
// before 1970.
TEST(HistoryAgeRule, ListAndCopyDropEntriesAsOldAsTheLimitOthersDoNot) {
  const auto before_1970 = std::chrono::system_clock::time_point{} - std::chrono::hours(24);
  struct Row {
    const char* name;
    std::chrono::system_clock::time_point wall;
    std::int64_t age_sec;
    bool kept;
  };
  const std::vector<Row> rows = {
      {"1799 s old", testing::kWallOrigin, 1799, true},
      {"1800 s old", testing::kWallOrigin, 1800, false},
      {"timestamp in the future", testing::kWallOrigin, -600, true},
      {"wall clock before 1970", before_1970, -5, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      CommandHost host(row.wall);
      host.add_entry("clip-1", kSafeTwin, kRealText, HistoryKind::scrubbed, row.age_sec);
      EXPECT_EQ(CommandHost::ids(host.ok("list_clipboard_history")),
                row.kept ? std::vector<std::string>{"clip-1"} : std::vector<std::string>{});
    }
    CommandHost host(row.wall);
    host.add_entry("clip-1", kSafeTwin, kRealText, HistoryKind::scrubbed, row.age_sec);
    const shell::CommandOutcome copied =
        host.invoke("copy_history_entry", copy_args("clip-1", true));
    EXPECT_EQ(copied.ok, row.kept) << copied.json;
    if (row.kept) {
      EXPECT_EQ(host.desktop->value_of(platform::kPlainTextType), kSafeTwin);
    } else {
      // A dropped entry makes copy reply the missing-item message and removes it from history, not
      // only from the reply.
      EXPECT_EQ(nlohmann::ordered_json::parse(copied.json), kHistoryItemMissingMessage);
      EXPECT_TRUE(host.lock()->history.empty());
    }
  }
}

// Entries 4000 seconds old stay reachable by pin and delete while no list or copy has run. The
// list stays newest first, with only clip-1 marked pinned.
TEST(HistoryAgeRule, PinAndDeleteStillReachAnEntryNoPassHasDropped) {
  CommandHost host;
  host.add_entry("clip-1", "old one", "old one", HistoryKind::clean, 4000);
  host.add_entry("clip-2", "old two", "old two", HistoryKind::clean, 4000);

  const auto pinned = host.ok("toggle_pin_history", id_args("clip-1"));
  ASSERT_EQ(CommandHost::ids(pinned), (std::vector<std::string>{"clip-2", "clip-1"}));
  EXPECT_TRUE(pinned[1]["pinned"].get<bool>());
  EXPECT_FALSE(pinned[0]["pinned"].get<bool>());

  EXPECT_EQ(CommandHost::ids(host.ok("delete_history_entry", id_args("clip-2"))),
            std::vector<std::string>{"clip-1"});
}

// Once the vault is shredded or the clock moves 30 minutes, copying any entry replies the
// vault-gone message, wipes the history and drops the owned record. The clipboard text, change
// count, own-write count and summary all stay as the earlier copy left them.
TEST(CopyHistoryEntry, AGoneVaultWipesTheHistoryAndLeavesTheClipboard) {
  struct Row {
    const char* name;
    std::function<void(CommandHost&)> spoil_vault;
  };
  const std::vector<Row> rows = {
      {"shredded", [](CommandHost& host) { host.lock()->vault.crypto_shred(); }},
      {"lifetime over", [](CommandHost& host) { host.shell->advance(std::chrono::minutes(30)); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CommandHost host;
    host.add_entry("clip-1", kSafeTwin, kRealText);
    ASSERT_EQ(host.ok("copy_history_entry", copy_args("clip-1", true)), kCopiedSafeTwinSummary);
    // Read after the first, successful copy, so the failed copy can be shown to change neither
    // count.
    const std::int64_t own_count = host.desktop->change_count();
    row.spoil_vault(host);
    // Added after the clock moved, so only the vault can refuse it.
    host.add_entry("clip-2", kSafeTwin, kRealText);

    EXPECT_EQ(host.error("copy_history_entry", copy_args("clip-2", false)), kVaultGoneMessage);
    {
      const auto inner = host.lock();
      EXPECT_TRUE(inner->history.empty());
      EXPECT_FALSE(inner->owned_clipboard.has_value());
      EXPECT_EQ(inner->own_write_change_count, own_count);
      EXPECT_EQ(inner->last_event_summary, kCopiedSafeTwinSummary);
      EXPECT_TRUE(inner->vault.is_shredded());
    }
    EXPECT_EQ(host.desktop->change_count(), own_count);
    EXPECT_EQ(host.desktop->value_of(platform::kPlainTextType), kSafeTwin);
    EXPECT_TRUE(host.ok("list_clipboard_history").empty());
  }
}

// A blocked entry is refused whether the safe twin or the real text is asked for. Each refusal
// counts one fail-closed block, giving 3 after 3 tries, and the clipboard backend is never called.
TEST(CopyHistoryEntry, BlockedEntriesNeverReachTheClipboard) {
  CommandHost host;
  host.add_entry("clip-1", "", "", HistoryKind::blocked);
  const std::int64_t count = host.desktop->change_count();
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(host.error("copy_history_entry", copy_args("clip-1", attempt % 2 == 0)),
              kBlockedEntryMessage);
  }
  EXPECT_EQ(host.lock()->counters.fail_closed_blocks, 3u);
  EXPECT_EQ(host.desktop->change_count(), count);
  EXPECT_EQ(host.clipboard_calls, 0);
}

TEST(CopyHistoryEntry, WritesTheChosenTextAsOurTransientItem) {
  struct Row {
    const char* name;
    std::string_view real_text;
    bool use_safe_twin;
    std::string_view written;
    std::string_view summary;
  };
  const std::vector<Row> rows = {
      {"safe twin", kRealText, true, kSafeTwin, kCopiedSafeTwinSummary},
      {"real text", kRealText, false, kRealText, kCopiedRealTextSummary},
      {"empty real text", "", false, "", kCopiedRealTextSummary},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CommandHost host;
    host.add_entry("clip-1", kSafeTwin, row.real_text);
    // Puts other text on the clipboard first, so the checks show the copy replaced it.
    host.desktop->copy_text("before");

    EXPECT_EQ(host.ok("copy_history_entry", copy_args("clip-1", row.use_safe_twin)), row.summary);
    // Read after the copy; both the owned record and the own-write count must hold exactly this
    // count.
    const std::int64_t count = host.desktop->change_count();
    EXPECT_EQ(host.desktop->value_of(platform::kPlainTextType), row.written);
    EXPECT_EQ(
        host.desktop->item_types(),
        (std::vector<std::string>{
            std::string(platform::kPlainTextType), std::string(kOwnWriteMarker),
            std::string(platform::kTransientType), std::string(platform::kAutoGeneratedType)}));
    const auto inner = host.lock();
    EXPECT_EQ(inner->owned_clipboard, (state::OwnedClipboard{"clip-1", count, row.use_safe_twin}));
    EXPECT_EQ(inner->own_write_change_count, count);
    EXPECT_EQ(inner->last_event_summary, row.summary);
  }
}

// When the backend refuses the write, its message is the reply and the state is unchanged: no
// owned record, no own-write count, the initial summary, and the entry still in history.
TEST(CopyHistoryEntry, ARefusedWriteRepliesTheBackendsTextAndChangesNothing) {
  CommandHost host;
  host.add_entry("clip-1", kSafeTwin, kRealText);
  host.platform->write_failure =
      std::string(platform::simulated::SimulatedDesktop::kWriteFailedMessage);

  EXPECT_EQ(host.error("copy_history_entry", copy_args("clip-1", true)),
            platform::simulated::SimulatedDesktop::kWriteFailedMessage);
  const auto inner = host.lock();
  EXPECT_FALSE(inner->owned_clipboard.has_value());
  EXPECT_FALSE(inner->own_write_change_count.has_value());
  EXPECT_EQ(inner->last_event_summary, state::kInitialEventSummary);
  EXPECT_EQ(inner->history.size(), 1u);
}

// Delete clears the clipboard only for the id the owned record names, and only while the clipboard
// count still equals ours. Clearing raises the count by one and makes that the own-write count.
// Deleting the owned entry drops the record even if another app copied since; other ids keep both
// the record and the clipboard.
TEST(DeleteHistoryEntry, ClearsTheClipboardOnlyForTheOwnedUnchangedItem) {
  struct Row {
    const char* name;
    const char* deleted;
    bool other_app_copies;  // after our copy
    std::optional<std::string> clipboard_after;
    bool record_kept;
    std::vector<std::string> ids_after;
  };
  const std::vector<Row> rows = {
      {"owned entry, clipboard unchanged", "clip-1", false, std::nullopt, false, {"clip-2"}},
      {"owned entry, clipboard changed since", "clip-1", true, "newer", false, {"clip-2"}},
      // clip-2 holds the same text as the clipboard, but the record names clip-1.
      {"entry the record does not name", "clip-2", false, std::string(kSafeTwin), true, {"clip-1"}},
      {"unknown id", "clip-9", false, std::string(kSafeTwin), true, {"clip-2", "clip-1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CommandHost host;
    host.add_entry("clip-1", kSafeTwin, kRealText);
    host.add_entry("clip-2", kSafeTwin, "other real text");
    ASSERT_TRUE(host.invoke("copy_history_entry", copy_args("clip-1", true)).ok);
    const std::int64_t own_count = host.desktop->change_count();
    if (row.other_app_copies) host.desktop->copy_text("newer");
    const std::int64_t before = host.desktop->change_count();

    EXPECT_EQ(CommandHost::ids(host.ok("delete_history_entry", id_args(row.deleted))),
              row.ids_after);
    EXPECT_EQ(host.desktop->value_of(platform::kPlainTextType), row.clipboard_after);
    const bool cleared = !row.clipboard_after.has_value();
    // Example: before is 5 in the first row, so a clearing delete must leave 6; every other row
    // leaves 5.
    EXPECT_EQ(host.desktop->change_count(), before + (cleared ? 1 : 0));
    const auto inner = host.lock();
    EXPECT_EQ(inner->owned_clipboard.has_value(), row.record_kept);
    // After a clear the own-write count follows the clearing write; otherwise it stays at our
    // copy's count.
    EXPECT_EQ(inner->own_write_change_count, cleared ? host.desktop->change_count() : own_count);
  }
}

// Toggle and delete with an id that matches nothing reply the list unchanged, so case, a trailing
// space and the empty id never match.
TEST(ToggleAndDelete, UnknownIdsReturnTheListUnchanged) {
  CommandHost host;
  host.add_entry("clip-1", "one", "one", HistoryKind::clean);
  host.add_entry("clip-2", "two", "two", HistoryKind::clean);
  const auto listed = host.ok("list_clipboard_history");
  for (const char* command : {"toggle_pin_history", "delete_history_entry"}) {
    SCOPED_TRACE(command);
    // Ids match byte for byte only.
    for (const char* id : {"clip-3", "CLIP-1", "clip-1 ", ""}) {
      EXPECT_EQ(host.ok(command, id_args(id)), listed);
    }
  }
}

// Clear empties the history, pinned entries included, and keeps the vault. It takes the clipboard
// item off only while our own-write count still matches the clipboard, after either a local copy
// or a history copy. If another app copied since, the backend is called once but nothing changes;
// with no own-write count it is not called at all.
TEST(ClearClipboardHistory, TakesOnlyOurOwnItemOffAndWipesEveryEntry) {
  struct Row {
    const char* name;
    std::function<void(CommandHost&)> before;
    bool cleared;
    int clipboard_calls;  // made by the clear
  };
  const std::vector<Row> rows = {
      {"after a local copy (own-write count only)",
       [](CommandHost& host) {
         // What the local copy command leaves: our item on the clipboard, no owned record.
         const auto written =
             platform::write_clipboard_if_unchanged(*host.platform, "local", std::nullopt, true);
         ASSERT_TRUE(written.has_value());
         host.lock()->own_write_change_count = *written;
       },
       true, 1},
      {"after a history copy",
       [](CommandHost& host) {
         ASSERT_TRUE(host.invoke("copy_history_entry", copy_args("clip-1", false)).ok);
       },
       true, 1},
      {"another application copied since",
       [](CommandHost& host) {
         ASSERT_TRUE(host.invoke("copy_history_entry", copy_args("clip-1", false)).ok);
         host.desktop->copy_text("newer");
       },
       false, 1},
      {"neither record", [](CommandHost& host) { host.desktop->copy_text("foreign"); }, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CommandHost host;
    host.add_entry("clip-1", kSafeTwin, kRealText);
    host.add_entry("clip-2", "pinned", "pinned", HistoryKind::clean);
    // Pins an entry so the test shows that clear wipes pinned entries too.
    host.lock()->history.front().pinned = true;
    // One scrubbed span puts one item in the vault, which is why vaultSize is still 1 after the
    // clear.
    ASSERT_EQ(host.scrub("Mail anna.keller@example.ch").spans.size(), 1u);
    row.before(host);
    const std::int64_t before = host.desktop->change_count();
    const int calls_before = host.clipboard_calls;

    const auto status = host.ok("clear_clipboard_history");
    EXPECT_EQ(status["historyCount"], 0);
    EXPECT_EQ(status["lastEventSummary"], kHistoryClearedSummary);
    EXPECT_EQ(status["vaultSize"], 1);
    // A clear that takes our item off counts one clipboard change; every other row leaves the
    // count as it was.
    EXPECT_EQ(host.desktop->change_count(), before + (row.cleared ? 1 : 0));
    EXPECT_EQ(host.clipboard_calls - calls_before, row.clipboard_calls);
    EXPECT_FALSE(host.lock()->owned_clipboard.has_value());
    EXPECT_TRUE(host.ok("list_clipboard_history").empty());
  }
}

TEST(HistoryVaultAndRuleCommands, EmitNoEvent) {
  CommandHost host;
  host.add_entry("clip-1", kSafeTwin, kRealText);
  host.add_entry("clip-2", kSafeTwin, kRealText);
  const std::vector<std::pair<const char*, std::string>> calls = {
      {"list_clipboard_history", "{}"},
      {"copy_history_entry", copy_args("clip-1", true)},
      {"toggle_pin_history", id_args("clip-1")},
      {"delete_history_entry", id_args("clip-1")},
      {"clear_clipboard_history", "{}"},
      {"list_vault_metadata", "{}"},
      {"add_destination_rule",
       R"({"input":{"label":"Chat","pattern":"com.acme.chat","action":"fail_closed"}})"},
      {"update_destination_rule", R"({"id":"custom-1","action":"passthrough"})"},
      {"shred_vault", "{}"},
      {"reset_vault", "{}"},
      {"export_compliance_receipt", "{}"},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(host.invoke(command, args).ok);
  }
  // Checked after drain(), so work the commands queued on the shell has run before the event list
  // is read.
  host.shell->drain();
  EXPECT_TRUE(host.shell->events().empty());
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
