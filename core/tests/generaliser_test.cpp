#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "candidate_test_support.hpp"
#include "detectors.hpp"
#include "quivra_core/engine.hpp"
#include "scrub_test_support.hpp"

namespace quivra_core {
namespace {

using testing::kAmount;
using testing::kIsoQuarter;
using testing::kQuarter;

struct ExpectedGeneral {
  std::string value;
  std::string replacement;
  std::string_view validator;
};

struct GeneralCase {
  const char* name;
  std::string text;
  std::vector<ExpectedGeneral> expected;
};

void expect_generalised(const GeneralCase& c, const CandidateList& found, std::string_view kind,
                        std::uint8_t priority) {
  std::vector<testing::ExpectedCandidate> expected;
  for (const ExpectedGeneral& general : c.expected) {
    expected.push_back({.kind = std::string(kind),
                        .value = general.value,
                        .layer = "L5",
                        .validator = std::string(general.validator),
                        .priority = priority,
                        .replacement = general.replacement});
  }
  testing::expect_candidates(c.text, found, expected);
}

TEST(GeneraliseDates, Table) {
  const GeneralCase cases[] = {
      {"day_first_dots", "am 31.12.2024.", {{"31.12.2024", "[DATUM: Q4 2024]", kQuarter}}},
      {"day_first_slashes", "01/04/1999", {{"01/04/1999", "[DATUM: Q2 1999]", kQuarter}}},
      {"iso_leap_day", "2024-02-29", {{"2024-02-29", "[DATUM: Q1 2024]", kIsoQuarter}}},
      {"quarter_boundaries",
       "30.06.2000 01.07.2000 1900-03-31",
       {{"30.06.2000", "[DATUM: Q2 2000]", kQuarter},
        {"01.07.2000", "[DATUM: Q3 2000]", kQuarter},
        {"1900-03-31", "[DATUM: Q1 1900]", kIsoQuarter}}},
      {"window_moves_past_a_date",
       "01.01.2024-02-03",
       {{"01.01.2024", "[DATUM: Q1 2024]", kQuarter}}},
      {"mixed_separators", "31.12/2024", {}},
      {"not_a_leap_year", "2023-02-29", {}},
      {"before_1900", "31.12.1899", {}},
      {"after_2099", "2100-01-01", {}},
      {"digit_before", "131.12.2024", {}},
      {"digit_after", "31.12.20245", {}},
      {"shorter_than_a_date", "1.1.2024", {}},
      {"invalid_bytes_around",
       "\xE2\x80"
       "31.12.2024\xFF",
       {{"31.12.2024", "[DATUM: Q4 2024]", kQuarter}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateList found;
    detectors::generalise_dates(c.text, found);
    expect_generalised(c, found, "GENERAL_DATE", 74);
  }
}

// The scan tests many windows at once: a date must be found wherever it starts, up to the last
// window of the text, and shortly after another date.
TEST(GeneraliseDates, EveryStartPosition) {
  for (const std::string_view date : {"31.12.2024", "2024-02-29"}) {
    for (std::size_t offset = 0; offset < 72; ++offset) {
      for (const std::string_view after : {"", " ", "x01.01.2000"}) {
        SCOPED_TRACE(std::to_string(offset) + " " + std::string(date) + std::string(after));
        const std::string text = std::string(offset, 'x') + std::string(date) + std::string(after);
        CandidateList found;
        detectors::generalise_dates(text, found);
        ASSERT_EQ(found.size(), after.size() > 1 ? 2U : 1U);
        EXPECT_EQ(found[0].start, offset);
        EXPECT_EQ(found[0].value_in(text), date);
      }
    }
  }
}

const std::string kUnder100k = "[BETRAG: <100k]";
const std::string k100kTo500k = "[BETRAG: 100k\u2013500k]";
const std::string k500kTo1M = "[BETRAG: 500k\u20131 Mio.]";
const std::string k1MTo10M = "[BETRAG: 1\u201310 Mio.]";
const std::string kOver10M = "[BETRAG: >10 Mio.]";

TEST(GeneraliseAmounts, Bands) {
  const GeneralCase cases[] = {
      {"below_1000", "CHF 999", {}},
      {"lowest_band", "CHF 1000", {{"CHF 1000", kUnder100k, kAmount}}},
      {"lowest_band_top", "CHF 99999", {{"CHF 99999", kUnder100k, kAmount}}},
      {"100k", "CHF 100000", {{"CHF 100000", k100kTo500k, kAmount}}},
      {"500k", "CHF 500000", {{"CHF 500000", k500kTo1M, kAmount}}},
      {"1m", "CHF 1000000", {{"CHF 1000000", k1MTo10M, kAmount}}},
      {"10m_inclusive", "CHF 10000000", {{"CHF 10000000", k1MTo10M, kAmount}}},
      {"one_franc_more", "CHF 10000001", {{"CHF 10000001", kOver10M, kAmount}}},
      {"largest_64_bit",
       "CHF 18446744073709551615",
       {{"CHF 18446744073709551615", kOver10M, kAmount}}},
      {"one_past_64_bits",
       "CHF 18446744073709551616",
       {{"CHF 18446744073709551616", kOver10M, kAmount}}},
      {"twenty_five_digits",
       "CHF 1234567890123456789012345",
       {{"CHF 1234567890123456789012345", kOver10M, kAmount}}},
      {"groups_beyond_64_bits",
       "CHF 1 000 000 000 000 000 000 000 000 Ende",
       {{"CHF 1 000 000 000 000 000 000 000 000", kOver10M, kAmount}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateList found;
    detectors::generalise_amounts(c.text, found);
    expect_generalised(c, found, "GENERAL_AMOUNT", 75);
  }
}

TEST(GeneraliseAmounts, Reading) {
  const GeneralCase cases[] = {
      {"apostrophes_and_cents",
       "CHF 1'250'000.50 bezahlt",
       {{"CHF 1'250'000.50", k1MTo10M, kAmount}}},
      {"spaces_and_en_dash",
       "CHF 1 250 000.\u2013 total",
       {{"CHF 1 250 000.\u2013", k1MTo10M, kAmount}}},
      {"right_single_quote_groups", "USD 2\u2019500", {{"USD 2\u2019500", kUnder100k, kAmount}}},
      {"comma_and_hyphen", "EUR 1000,- netto", {{"EUR 1000,-", kUnder100k, kAmount}}},
      {"three_decimals_is_no_decimal_part", "CHF 1.500", {}},
      {"one_decimal_ends_before_mark", "CHF 1000.5", {{"CHF 1000", kUnder100k, kAmount}}},
      {"three_decimals_end_before_mark", "CHF 5000,125", {{"CHF 5000", kUnder100k, kAmount}}},
      {"separator_needs_three_digits", "CHF 12 34", {}},
      {"group_at_end_of_text", "CHF 1000 00", {{"CHF 1000", kUnder100k, kAmount}}},
      {"no_space", "CHF5000", {{"CHF5000", kUnder100k, kAmount}}},
      {"two_spaces", "CHF  5000", {}},
      {"marker_after_number", "5000 CHF", {}},
      {"letter_before", "XCHF 5000", {}},
      {"unicode_letter_before", "\u00E9CHF 5000", {}},
      {"ordinal_indicator_before", "\u00AACHF 5000", {}},
      {"micro_sign_before", "\u00B5CHF 5000", {}},
      {"digit_before", "2CHF 5000", {{"CHF 5000", kUnder100k, kAmount}}},
      {"invalid_byte_before",
       "\xC3"
       "CHF 5000",
       {{"CHF 5000", kUnder100k, kAmount}}},
      {"sfr_once_from_s", "SFr. 2500", {{"SFr. 2500", kUnder100k, kAmount}}},
      {"fr_alone", "(Fr. 1'000.\u2013)", {{"Fr. 1'000.\u2013", kUnder100k, kAmount}}},
      {"markers_in_order",
       "Fr. 2000, USD 3000, CHF 4000",
       {{"CHF 4000", kUnder100k, kAmount},
        {"USD 3000", kUnder100k, kAmount},
        {"Fr. 2000", kUnder100k, kAmount}}},
      {"search_goes_on_after_small_amount",
       "CHF 500 CHF 5000",
       {{"CHF 5000", kUnder100k, kAmount}}},
      {"back_to_back",
       "CHF 1000CHF 2000",
       {{"CHF 1000", kUnder100k, kAmount}, {"CHF 2000", kUnder100k, kAmount}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateList found;
    detectors::generalise_amounts(c.text, found);
    expect_generalised(c, found, "GENERAL_AMOUNT", 75);
  }
}

TEST(GeneraliseAmounts, LongRunsStayCorrect) {
  std::string digits = "CHF " + std::string(524288, '9');
  std::string groups = "CHF 1";
  while (groups.size() < 524288) groups += " 000";
  std::string markers;
  while (markers.size() < 524288) markers += "CHF ";
  for (const std::string* text : {&digits, &groups}) {
    CandidateList found;
    detectors::generalise_amounts(*text, found);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].end, text->size());
    EXPECT_EQ(found.replacement_of(found[0]), kOver10M);
  }
  CandidateList found;
  detectors::generalise_amounts(markers, found);
  detectors::generalise_dates(digits, found);
  EXPECT_TRUE(found.empty());
}

TEST(Generalise, ThroughTheScrub) {
  const auto generalising = [](bool on) {
    EngineConfig config = EngineConfig::defaults();
    config.generalise = on;
    return config;
  };
  // Generalised values are never stored, so nothing can bring them back: the vault stays empty.
  const testing::TextCase cases[] = {
      {"amount_and_date", "CHF 1'250'000.50 am 31.12.2024 bezahlt",
       "[BETRAG: 1\u201310 Mio.] am [DATUM: Q4 2024] bezahlt", generalising(true), 0},
      {"amount_beats_overlapping_date", "CHF 2024-02-29", "[BETRAG: <100k]-02-29",
       generalising(true), 0},
      {"switched_off", "CHF 5000 am 31.12.2024", "CHF 5000 am 31.12.2024", generalising(false), 0},
  };
  testing::run_text_cases(cases);
}

}  // namespace
}  // namespace quivra_core
