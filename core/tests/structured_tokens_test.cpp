#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "candidate_test_support.hpp"
#include "detectors.hpp"
#include "test_labels.hpp"

// The scanner on its own: what the scrub's resolution hides (candidate order, duplicates,
// findings that lose an overlap, priorities). What a scrub shows is tested through `sanitize`.
namespace quivra_core {
namespace {

struct Expected {
  std::string_view kind;
  std::string_view value;
  // Which occurrence of `value` in the text, counted from 0 (a range found twice counts once).
  std::size_t occurrence = 0;
};

void expect_candidates(std::string_view text, const std::vector<Expected>& expected) {
  CandidateList found;
  detectors::scan_structured_tokens(text, found);
  std::vector<testing::ExpectedCandidate> rows;
  for (const Expected& e : expected) {
    rows.push_back(
        {.kind = std::string(e.kind), .value = std::string(e.value), .occurrence = e.occurrence});
  }
  testing::expect_candidates(text, found, rows);
}

TEST(ScanStructuredTokens, TokenFindingsInTextOrderThenEachPassInTurn) {
  // The CH IBAN's digits also form a Luhn-valid card number; the AHV number is found by the token
  // test and again by the separated-number pass.
  const std::string text =
      "IBAN CH19 8203 0920 9931 9038 9, AHV 756.1234.5678.97, tel +41 79 123 45 67, "
      "card 4111 1111 1111 1111, mail a@b.ch, UID CHE 123.456.788, key sk-proj-abc";
  expect_candidates(text, {
                              {"AHV", "756.1234.5678.97"},
                              {"EMAIL", "a@b.ch"},
                              {"SECRET", "sk-proj-abc"},
                              {"AHV", "756.1234.5678.97"},
                              {"UID", "CHE 123.456.788"},
                              {"IBAN", "CH19 8203 0920 9931 9038 9"},
                              {"CARD", "19 8203 0920 9931 9038 9"},
                              {"CARD", "4111 1111 1111 1111"},
                              {"PHONE", "+41 79 123 45 67"},
                          });
}

TEST(ScanStructuredTokens, LabelsAndPriorities) {
  struct Row {
    std::string text;
    testing::Family family;
    std::uint8_t priority;
  };
  const std::vector<Row> rows = {
      {"https://u:p@h", testing::kUri, 100},
      {"ghp_abc", testing::kApiKey, 100},
      {"eyJhbGciOiJ.eyJzdWIiOiJ.c2lnbmF0dXJl", testing::kJwt, 98},
      {"bXkgcGFzc3dvcmQh", testing::kObfuscated, 96},
      {"7561234567897", testing::kAhv, 94},
      {"GB82 WEST 1234 5698 7654 32", testing::kIban, 92},
      {"4111 1111 1111 1111", testing::kCard, 91},
      {"che123456788", testing::kUid, 90},
      {"a@b.ch", testing::kEmail, 88},
      {"+41 79 123 45 67", testing::kPhone, 86},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CandidateList found;
    detectors::scan_structured_tokens(row.text, found);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].kind(), row.family.kind);
    EXPECT_EQ(found[0].layer(), row.family.layer);
    EXPECT_EQ(found[0].validator(), row.family.validator);
    EXPECT_EQ(found[0].priority, row.priority);
    EXPECT_EQ(found[0].value_in(row.text), row.text);
  }
}

TEST(ScanStructuredTokens, OverlappingCandidatesAreAllProposed) {
  // The resolution settles these; the scanner proposes every one it finds.
  expect_candidates(
      "7561234560096",
      {{"AHV", "7561234560096"}, {"AHV", "7561234560096"}, {"CARD", "7561234560096"}});
  expect_candidates("756.1234.5678.97x",
                    {{"AHV", "756.1234.5678.97x"}, {"AHV", "756.1234.5678.97"}});
  expect_candidates("0041 7912 3456 7894",
                    {{"CARD", "0041 7912 3456 7894"}, {"PHONE", "0041 7912 3456"}});
}

TEST(ScanStructuredTokens, InvalidUtf8AndEmptyTextAreSafe) {
  expect_candidates("", {});
  // Truncated and stray bytes, also right at the end of the text.
  const std::string text = "\xF0\x9F a@b.ch \xC3\xFF +41 79 123 45 67\xE2\x82";
  expect_candidates(text, {{"EMAIL", "a@b.ch"}, {"PHONE", "+41 79 123 45 67"}});
}

}  // namespace
}  // namespace quivra_core
