/*
 * Checks the clipboard history list. push_history keeps the newest entry first and folds a capture
 * that repeats the head's Safe Twin, real text and kind. It caps the list at 80 entries by
 * evicting the oldest unpinned one. purge_aged_history and remove_history_entry drop entries by
 * age and by id and return how many they removed.
 */
#include "history/history_list.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/test_support.hpp"

namespace quivra_desktop_lib::history {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::ids_of;
using testing::make_entry;

constexpr auto kClean = HistoryKind::clean;
constexpr auto kScrubbed = HistoryKind::scrubbed;

struct Capture {
  std::string safe_twin;
  std::string real_text;
  HistoryKind kind;
};

struct FoldRow {
  const char* name;
  std::vector<Capture> captures;
  // Ids left, newest first; capture n (from 1) takes "clip-n" whether it is kept or folded.
  std::vector<std::string> expected_ids;
};

TEST(HistoryList, FoldsOnlyARepeatOfTheHead) {
  const std::vector<FoldRow> rows = {
      {"the same capture twice folds into one entry",
       {{"[EMAIL_1]", "a@b.ch", kScrubbed}, {"[EMAIL_1]", "a@b.ch", kScrubbed}},
       {"clip-1"}},
      {"a folded capture still uses up its number",
       {{"x", "x", kClean}, {"x", "x", kClean}, {"y", "y", kClean}},
       {"clip-3", "clip-1"}},
      {"the same text of another kind is a new entry",
       {{"hello", "hello", kClean}, {"hello", "hello", kScrubbed}},
       {"clip-2", "clip-1"}},
      {"a different real text behind the same Safe Twin is a new entry",
       {{"[PERSON_1]", "Anna", kScrubbed}, {"[PERSON_1]", "Beat", kScrubbed}},
       {"clip-2", "clip-1"}},
      {"only the head is compared",
       {{"a", "a", kClean}, {"b", "b", kClean}, {"a", "a", kClean}},
       {"clip-3", "clip-2", "clip-1"}},
  };
  for (const FoldRow& row : rows) {
    SCOPED_TRACE(row.name);
    ClipboardHistory history;
    std::uint64_t next_clip_id = 1;
    for (const Capture& capture : row.captures) {
      // The counter advances for every capture, folded or not. That is why a fold leaves a gap, as
      // with clip-3 following clip-1.
      const std::uint64_t n = next_clip_id++;
      push_history(history, make_entry("clip-" + std::to_string(n), capture.safe_twin,
                                       capture.real_text, capture.kind, 100 * n));
    }
    EXPECT_THAT(ids_of(history), ElementsAreArray(row.expected_ids));
  }
}

// Folding keeps the head's span count, pin and source app. Only the repeat's timestamp, 250,
// replaces the head's.
TEST(HistoryList, FoldingMovesOnlyTheTimestamp) {
  ClipboardHistory history;
  auto first = make_entry("clip-1", "[IBAN_1]", "CH93 0076 2011 6238 5295 7", kScrubbed, 100);
  first.span_count = 1;
  first.pinned = true;
  push_history(history, std::move(first));
  auto repeat = make_entry("clip-2", "[IBAN_1]", "CH93 0076 2011 6238 5295 7", kScrubbed, 250);
  repeat.span_count = 7;
  repeat.source_app = "Mail";
  push_history(history, std::move(repeat));

  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].timestamp_sec, 250u);
  EXPECT_EQ(history[0].span_count, 1u);
  EXPECT_TRUE(history[0].pinned);
  EXPECT_EQ(history[0].source_app, "TextEdit");
}

struct CapRow {
  const char* name;
  // Pinned entries among the 80 older ones, by age: 0 is the oldest.
  std::vector<int> pinned_by_age;
  bool all_pinned;
  std::string evicted;
};

// The 81st push brings the list back to 80 entries. If all 80 older entries are pinned, the new
// entry itself is dropped, so the front check is skipped for that row.
TEST(HistoryList, CapEvictsTheOldestUnpinnedEntry) {
  const std::vector<CapRow> rows = {
      {"nothing pinned: the oldest goes", {}, false, "old-0"},
      {"oldest pinned: the next oldest goes", {0}, false, "old-1"},
      {"the three oldest pinned", {0, 1, 2}, false, "old-3"},
      {"all 80 pinned: the new entry itself goes", {}, true, "new"},
  };
  for (const CapRow& row : rows) {
    SCOPED_TRACE(row.name);
    ClipboardHistory history;
    for (int age = 0; age < 80; ++age) {
      const std::string text = "text " + std::to_string(age);
      const bool pinned =
          row.all_pinned || std::find(row.pinned_by_age.begin(), row.pinned_by_age.end(), age) !=
                                row.pinned_by_age.end();
      push_history(history, make_entry("old-" + std::to_string(age), text, text, kClean,
                                       static_cast<std::uint64_t>(age), pinned));
    }
    push_history(history, make_entry("new", "fresh", "fresh", kClean, 1000));

    const std::vector<std::string> ids = ids_of(history);
    EXPECT_EQ(ids.size(), 80u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), row.evicted), 0);
    if (row.evicted != "new") {
      EXPECT_EQ(ids.front(), "new");
    }
  }
}

// An entry 1,800 seconds old or older is dropped even when pinned, while one 1,799 seconds old is
// kept. A timestamp after kNow is also kept, and the return value counts the two removed.
TEST(HistoryList, AgePurgeDropsPinnedEntriesAndKeepsFutureOnes) {
  constexpr std::uint64_t kNow = 10'000;
  ClipboardHistory history;
  history.push_back(make_entry("future", "a", "a", kClean, kNow + 50));
  history.push_back(make_entry("just-young", "b", "b", kClean, kNow - 1799));
  history.push_back(make_entry("pinned-old", "c", "c", kClean, kNow - 1800, true));
  history.push_back(make_entry("ancient", "d", "d", kClean, 0));

  EXPECT_EQ(purge_aged_history(history, kNow), 2u);
  EXPECT_THAT(ids_of(history), ElementsAre("future", "just-young"));
}

// Every entry with a matching id is removed and the rest keep their order. An unknown id removes
// nothing and returns 0.
TEST(HistoryList, RemovalByIdDropsEveryMatchAndKeepsOrder) {
  ClipboardHistory history;
  history.push_back(make_entry("clip-3", "a", "a", kClean, 3));
  history.push_back(make_entry("clip-2", "b", "b", kClean, 2));
  history.push_back(make_entry("clip-3", "c", "c", kClean, 1));
  history.push_back(make_entry("clip-1", "d", "d", kClean, 0));

  EXPECT_EQ(remove_history_entry(history, "clip-3"), 2u);
  EXPECT_THAT(ids_of(history), ElementsAre("clip-2", "clip-1"));
  EXPECT_EQ(remove_history_entry(history, "clip-9"), 0u);
}

}  // namespace
}  // namespace quivra_desktop_lib::history
