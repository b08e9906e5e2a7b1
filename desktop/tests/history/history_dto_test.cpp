/*
 * Checks to_dto, which turns a history entry into its UI form. The Safe Twin preview is cut after
 * 2,048 characters. A masked note gives the real text's character count and its entity references,
 * and a flag marks a real text that differs from the Safe Twin. The JSON form must list every key
 * in a fixed order and must never carry the real text.
 */
#include "history/history_dto.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/test_support.hpp"

namespace quivra_desktop_lib::history {
namespace {

using testing::make_entry;

// Builds count copies of piece. Repeating a multi-byte character tells a cut made by characters
// apart from one made by bytes.
std::string repeat(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.append(piece);
  return text;
}

struct DtoRow {
  const char* name;
  std::string safe_twin;
  std::string real_text;
  HistoryKind kind;
  std::uint64_t span_count;
  std::uint64_t restored_count;
  std::string expected_safe_twin;
  std::string expected_masked;
  std::uint64_t expected_length;
  bool expected_distinct;
};

TEST(HistoryDto, PreviewsWithoutTheRealText) {
  const std::string e2048 = repeat("é", 2048);
  // "é" takes two bytes, so e2048 is 4,096 bytes yet is still shown whole, because the limit
  // counts characters. The reference count is the larger of span_count and restored_count, so 1
  // and 3 give 3. original_length counts characters, so "Hi Jörg" gives 7 although it is 8 bytes.
  // A lone invalid byte counts as one character, so "\xff" plus 2,047 "€" fills the 2,048.
  const std::vector<DtoRow> rows = {
      {"a Safe Twin of 2,048 characters is shown whole", e2048, "x", HistoryKind::clean, 0, 0,
       e2048, "Protected in volatile RAM (1 chars · 0 entity ref(s))", 1, true},
      {"2,049 characters are cut after 2,048", e2048 + "é", "", HistoryKind::clean, 0, 0,
       e2048 + " … [truncated in UI preview]",
       "Protected in volatile RAM (0 chars · 0 entity ref(s))", 0, false},
      {"a blocked entry keeps no real text", "[BLOCKED: Layer-7]", "", HistoryKind::blocked, 0, 0,
       "[BLOCKED: Layer-7]", "Protected in volatile RAM (0 chars · 0 entity ref(s))", 0, false},
      {"the masked count is the larger of spans and restored", "Hi [PERSON_1]", "Hi Jörg",
       HistoryKind::auto_rehydrated, 1, 3, "Hi [PERSON_1]",
       "Protected in volatile RAM (7 chars · 3 entity ref(s))", 7, true},
      {"spans count when they are more", "[EMAIL_1] [IBAN_1]", "a@b.ch CH93", HistoryKind::scrubbed,
       2, 0, "[EMAIL_1] [IBAN_1]", "Protected in volatile RAM (11 chars · 2 entity ref(s))", 11,
       true},
      {"a real text equal to the Safe Twin is not distinct", "same", "same", HistoryKind::clean, 0,
       0, "same", "Protected in volatile RAM (4 chars · 0 entity ref(s))", 4, false},
      {"an invalid byte counts as one character and the cut stays on a boundary",
       "\xff" + repeat("€", 2048), "\xff\xe2\x82", HistoryKind::clean, 0, 0,
       "\xff" + repeat("€", 2047) + " … [truncated in UI preview]",
       "Protected in volatile RAM (3 chars · 0 entity ref(s))", 3, true},
  };
  for (const DtoRow& row : rows) {
    SCOPED_TRACE(row.name);
    // make_entry fixes the timestamp at 5; only the counts the rows vary are set afterwards.
    auto entry = make_entry("clip-1", row.safe_twin, row.real_text, row.kind, 5);
    entry.span_count = row.span_count;
    entry.restored_count = row.restored_count;
    const ClipboardHistoryDto dto = to_dto(entry);
    EXPECT_EQ(dto.safe_twin.view(), row.expected_safe_twin);
    EXPECT_EQ(dto.real_preview_masked, row.expected_masked);
    EXPECT_EQ(dto.original_length, row.expected_length);
    EXPECT_EQ(dto.has_distinct_real, row.expected_distinct);
  }
}

// The real text appears in the dump only as originalLength 23 and hasDistinctReal, never as text.
TEST(HistoryDto, WritesEveryKeyInOrderAndNeverTheRealText) {
  auto entry = make_entry("clip-7", "Mail an [EMAIL_1]", "Mail an anna@example.ch",
                          HistoryKind::scrubbed, 1'700'000'000, true);
  entry.detected_kinds = {"EMAIL"};
  entry.span_count = 1;
  const nlohmann::ordered_json written = to_dto(entry);
  EXPECT_EQ(written.dump(),
            R"({"id":"clip-7","timestampSec":1700000000,"sourceApp":"TextEdit",)"
            R"("sourceIdentifier":"com.apple.textedit","kind":"scrubbed","pinned":true,)"
            R"("spanCount":1,"restoredCount":0,"withheldLinks":0,"detectedKinds":["EMAIL"],)"
            R"("safeTwin":"Mail an [EMAIL_1]",)"
            R"j("realPreviewMasked":"Protected in volatile RAM (23 chars · 1 entity ref(s))",)j"
            R"("originalLength":23,"hasDistinctReal":true})");
}

}  // namespace
}  // namespace quivra_desktop_lib::history
