#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "detectors.hpp"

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

std::size_t nth_find(std::string_view text, std::string_view value, std::size_t n) {
  std::size_t at = text.find(value);
  for (; n > 0 && at != std::string_view::npos; --n) at = text.find(value, at + 1);
  return at;
}

void expect_candidates(std::string_view text, const std::vector<Expected>& expected) {
  CandidateList found;
  detectors::scan_structured_tokens(text, found);
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    const std::size_t start = nth_find(text, expected[i].value, expected[i].occurrence);
    ASSERT_NE(start, std::string_view::npos);
    EXPECT_EQ(found[i].kind, expected[i].kind);
    EXPECT_EQ(found[i].value, expected[i].value);
    EXPECT_EQ(found[i].start, start);
    EXPECT_EQ(found[i].end, start + expected[i].value.size());
    EXPECT_FALSE(found[i].canonical_key.has_value());
    EXPECT_FALSE(found[i].replacement.has_value());
  }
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
    std::string_view kind;
    std::string_view layer;
    std::string_view validator;
    std::uint8_t priority;
  };
  const std::vector<Row> rows = {
      {"https://u:p@h", "SECRET", "L3", "Brisol SecretScrubber (Credential URI)", 100},
      {"ghp_abc", "SECRET", "L3", "Brisol SecretScrubber (API Key)", 100},
      {"eyJhbGciOiJ.eyJzdWIiOiJ.c2lnbmF0dXJl", "SECRET", "L3", "Brisol SecretScrubber (JWT)", 98},
      {"bXkgcGFzc3dvcmQh", "OBFUSCATED", "L1", "Brisol L1 Base64 De-obfuscator", 96},
      {"7561234567897", "AHV", "L2", "Swiss AHV-13 EAN-13", 94},
      {"GB82 WEST 1234 5698 7654 32", "IBAN", "L2", "ISO 13616 MOD-97", 92},
      {"4111 1111 1111 1111", "CARD", "L2", "Luhn Mod-10 PAN", 91},
      {"che123456788", "UID", "L2", "BFS Swiss UID Mod-11", 90},
      {"a@b.ch", "EMAIL", "L2", "RFC 5322 Email", 88},
      {"+41 79 123 45 67", "PHONE", "L2", "E.164 Phone", 86},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CandidateList found;
    detectors::scan_structured_tokens(row.text, found);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].kind, row.kind);
    EXPECT_EQ(found[0].layer, row.layer);
    EXPECT_EQ(found[0].validator, row.validator);
    EXPECT_EQ(found[0].priority, row.priority);
    EXPECT_EQ(found[0].value, row.text);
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
