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

using testing::kSalutation;
using testing::kTitled;

struct ExpectedPerson {
  std::string value;
  std::string key;
  std::string_view validator;
};

struct PersonCase {
  const char* name;
  std::string text;
  std::vector<ExpectedPerson> expected;
};

void expect_persons(const PersonCase& c) {
  SCOPED_TRACE(c.name);
  CandidateList found;
  detectors::scan_coref_persons(c.text, found);
  std::vector<testing::ExpectedCandidate> expected;
  for (const ExpectedPerson& person : c.expected) {
    expected.push_back(
        {.kind = "PERSON",
         .value = person.value,
         .layer = "L4",
         .validator = std::string(person.validator),
         .priority = static_cast<std::uint8_t>(person.validator == kTitled ? 82 : 81),
         .canonical_key = person.key});
  }
  testing::expect_candidates(c.text, found, expected);
}

TEST(ScanCorefPersons, TitledNames) {
  const PersonCase cases[] = {
      {"longer_title_first_then_inner_duplicate",
       "Dr. med. Anna Beispiel",
       {{"Dr. med. Anna Beispiel", "PERSON::anna::beispiel", kTitled},
        {"Dr. med. Anna Beispiel", "PERSON::anna::beispiel", kTitled}}},
      {"particle_skipped_and_inner_title",
       "Prof. Dr. Hans von Beispiel",
       {{"Prof. Dr. Hans von Beispiel", "PERSON::hans::beispiel", kTitled},
        {"Dr. Hans von Beispiel", "PERSON::hans::beispiel", kTitled}}},
      {"lower_case_second_word", "Dr. Beispiel sagte", {}},
      {"comma_ends_names", "Dr. Anna, Beispiel", {}},
      {"four_tokens_at_most",
       "Dr. Anna Maria Eva Beispiel",
       {{"Dr. Anna Maria Eva Beispiel", "PERSON::anna::beispiel", kTitled}}},
      {"fifth_token_never_read",
       "Dr. Anna Maria Eva Lea Beispiel",
       {{"Dr. Anna Maria Eva Lea", "PERSON::anna::lea", kTitled}}},
      {"particles_count_among_four", "Dr. Anna von de van Beispiel", {}},
      {"quote_after_a_name_stops", "Dr. Anna \"Beispiel\"", {}},
      {"bracket_after_a_name_stops", "Dr. Anna [Beispiel]", {}},
      {"quote_before_first_name_is_trimmed",
       "Dr. \"Anna\" Beispiel",
       {{"Dr. \"Anna\" Beispiel", "PERSON::anna::beispiel", kTitled}}},
      {"closing_bracket_ends_after_name",
       "(RA Max Muster) Weber",
       {{"RA Max Muster", "PERSON::max::muster", kTitled}}},
      {"trimmed_ends_keep_offsets",
       "An: Dr. \u00ABAnna\u00BB 1Beispiel2024, Bern",
       {{"Dr. \u00ABAnna\u00BB 1Beispiel", "PERSON::anna::beispiel", kTitled}}},
      {"hyphen_kept_inside_and_at_ends",
       "Dr. Anna-Lena Muster-",
       {{"Dr. Anna-Lena Muster-", "PERSON::anna-lena::muster-", kTitled}}},
      {"leading_hyphen_is_not_upper_case", "Dr. Anna -Muster", {}},
      {"unicode_lower_case_key",
       "Prof. \u00C9lodie \u00D6L\u00C7ER",
       {{"Prof. \u00C9lodie \u00D6L\u00C7ER", "PERSON::\u00E9lodie::\u00F6l\u00E7er", kTitled}}},
      {"letter_below_c0_is_not_upper_case", "Dr. Anna \u00B5ller", {}},
      {"unicode_white_space_between_names",
       "Dr. Anna\n\t\u3000Beispiel",
       {{"Dr. Anna\n\t\u3000Beispiel", "PERSON::anna::beispiel", kTitled}}},
      {"invalid_bytes_trimmed",
       "Dr. Anna\xFF Beispiel\xC3",
       {{"Dr. Anna\xFF Beispiel", "PERSON::anna::beispiel", kTitled}}},
      {"glued_to_letter", "xDr. Anna Beispiel", {}},
      {"glued_to_accented_letter", "\u00E9Dr. Anna Beispiel", {}},
      {"glued_to_superscript_digit", "\u00B2Dr. Anna Beispiel", {}},
      {"after_symbol",
       "\u2192Dr. Anna Beispiel",
       {{"Dr. Anna Beispiel", "PERSON::anna::beispiel", kTitled}}},
      {"after_invalid_byte",
       "\x80"
       "Dr. Anna Beispiel",
       {{"Dr. Anna Beispiel", "PERSON::anna::beispiel", kTitled}}},
      {"currency_marker_ends_names",
       "Dr. Anna Beispiel CHF 500",
       {{"Dr. Anna Beispiel", "PERSON::anna::beispiel", kTitled}}},
      {"titles_are_case_sensitive", "dr. Anna Beispiel", {}},
      {"title_at_end_of_text", "Dr. ", {}},
  };
  for (const auto& c : cases) expect_persons(c);
}

TEST(ScanCorefPersons, Salutations) {
  const PersonCase cases[] = {
      {"linked_to_the_one_titled_person",
       "Dr. Anna Beispiel schreibt. Sehr geehrte Frau Beispiel,",
       {{"Dr. Anna Beispiel", "PERSON::anna::beispiel", kTitled},
        {"Frau Beispiel", "PERSON::anna::beispiel", kSalutation}}},
      {"same_person_twice_is_indexed_once",
       "Dr. Anna Beispiel und Prof. Anna Beispiel. Frau Beispiel",
       {{"Dr. Anna Beispiel", "PERSON::anna::beispiel", kTitled},
        {"Prof. Anna Beispiel", "PERSON::anna::beispiel", kTitled},
        {"Frau Beispiel", "PERSON::anna::beispiel", kSalutation}}},
      {"two_titled_namesakes_leave_it_unlinked",
       "Dr. Anna Beispiel und Dr. Hans Beispiel. Frau Beispiel",
       {{"Dr. Anna Beispiel", "PERSON::anna::beispiel", kTitled},
        {"Dr. Hans Beispiel", "PERSON::hans::beispiel", kTitled},
        {"Frau Beispiel", "PERSON::SAL::frau::beispiel", kSalutation}}},
      {"linked_across_letter_case",
       "Prof. \u00C9lodie \u00D6l\u00E7er. Mr. \u00D6L\u00C7ER",
       {{"Prof. \u00C9lodie \u00D6l\u00E7er", "PERSON::\u00E9lodie::\u00F6l\u00E7er", kTitled},
        {"Mr. \u00D6L\u00C7ER", "PERSON::\u00E9lodie::\u00F6l\u00E7er", kSalutation}}},
      {"salutations_in_list_order",
       "Hr. Muster, Herr Muster, Ms. Smith",
       {{"Herr Muster", "PERSON::SAL::herr::muster", kSalutation},
        {"Hr. Muster", "PERSON::SAL::hr.::muster", kSalutation},
        {"Ms. Smith", "PERSON::SAL::ms.::smith", kSalutation}}},
      {"title_after_salutation_is_the_surname",
       "Herr Dr. Beispiel",
       {{"Herr Dr", "PERSON::SAL::herr::dr", kSalutation}}},
      {"particle_is_not_upper_case", "Frau von Beispiel", {}},
      {"salutations_are_case_sensitive", "FRAU Beispiel", {}},
      {"glued_salutation", "MeinHerr Muster", {}},
      {"nothing_after_salutation", "Frau ", {}},
      {"short_salutation", "Fr. Muster", {{"Fr. Muster", "PERSON::SAL::fr.::muster", kSalutation}}},
      {"full_name_is_one_person",
       "Herr Marco Keller hat angerufen.",
       {{"Herr Marco Keller", "PERSON::marco::keller", kSalutation}}},
      {"full_name_in_a_letter_ends_at_the_comma",
       "Sehr geehrter Herr Marco Keller, danke",
       {{"Herr Marco Keller", "PERSON::marco::keller", kSalutation}}},
      {"english_full_name",
       "Dear Mr. John Smith",
       {{"Mr. John Smith", "PERSON::john::smith", kSalutation}}},
      {"particle_inside_the_name",
       "Frau Anna von Beispiel",
       {{"Frau Anna von Beispiel", "PERSON::anna::beispiel", kSalutation}}},
      {"four_tokens_at_most",
       "Herr Hans Peter Maria Muster Weber",
       {{"Herr Hans Peter Maria Muster", "PERSON::hans::muster", kSalutation}}},
      {"comma_leaves_one_name",
       "Frau Anna, Beispiel",
       {{"Frau Anna", "PERSON::SAL::frau::anna", kSalutation}}},
      {"quote_leaves_one_name",
       "Herr Marco \"Keller\"",
       {{"Herr Marco", "PERSON::SAL::herr::marco", kSalutation}}},
      // Hiding a capitalised noun is safer than showing a surname.
      {"capitalised_noun_joins_the_name",
       "Herr Keller Termin",
       {{"Herr Keller Termin", "PERSON::keller::termin", kSalutation}}},
      {"currency_marker_leaves_one_name",
       "Frau Hallwyler CHF 500",
       {{"Frau Hallwyler", "PERSON::SAL::frau::hallwyler", kSalutation}}},
      {"currency_marker_ends_a_full_name",
       "Frau Anna Hallwyler EUR 500",
       {{"Frau Anna Hallwyler", "PERSON::anna::hallwyler", kSalutation}}},
      {"full_name_shares_the_titled_key",
       "Dr. Marco Keller, Herr Marco Keller und Herr Keller",
       {{"Dr. Marco Keller", "PERSON::marco::keller", kTitled},
        {"Herr Marco Keller", "PERSON::marco::keller", kSalutation},
        {"Herr Keller", "PERSON::marco::keller", kSalutation}}},
      {"full_name_does_not_teach_surnames",
       "Herr Marco Keller. Frau Keller",
       {{"Frau Keller", "PERSON::SAL::frau::keller", kSalutation},
        {"Herr Marco Keller", "PERSON::marco::keller", kSalutation}}},
  };
  for (const auto& c : cases) expect_persons(c);
}

TEST(ScanCorefPersons, LongRepetitionsStayCorrect) {
  std::string titles;
  for (int i = 0; i < 65536; ++i) titles += "Dr. ";
  titles += std::string(262144, ' ');
  std::string salutations;
  for (int i = 0; i < 65536; ++i) salutations += "Frau ";
  CandidateList found;
  detectors::scan_coref_persons(titles, found);
  EXPECT_TRUE(found.empty());
  detectors::scan_coref_persons(salutations, found);
  // Each match takes the next four "Frau" as names and the search resumes after them.
  EXPECT_EQ(found.size(), 13107U);
}

TEST(ScanCorefPersons, ThroughTheScrub) {
  const testing::TextCase cases[] = {
      {"longest_title_phrase_wins", "Prof. Dr. Hans von Beispiel sagt", "[PERSON_1] sagt"},
      {"duplicate_range_placed_once", "Dr. med. Anna Beispiel", "[PERSON_1]"},
      {"salutation_shares_the_placeholder", "Dr. Anna Beispiel. Liebe Frau Beispiel",
       "[PERSON_1]. Liebe [PERSON_1]"},
      {"namesakes_and_unlinked_salutation",
       "Dr. Anna Beispiel und Dr. Hans Beispiel. Frau Beispiel, Herr Beispiel",
       "[PERSON_1] und [PERSON_2]. [PERSON_3], [PERSON_4]"},
      {"salutation_before_title", "Herr Dr. Beispiel", "[PERSON_1]. Beispiel"},
      {"saluted_full_name", "Herr Marco Keller hat angerufen.", "[PERSON_1] hat angerufen."},
      {"saluted_full_name_in_a_letter", "Sehr geehrter Herr Marco Keller,",
       "Sehr geehrter [PERSON_1],"},
      {"saluted_english_full_name", "Dear Mr. John Smith", "Dear [PERSON_1]"},
      {"titled_saluted_and_surname_alike",
       "Dr. Marco Keller schreibt. Herr Marco Keller ruft an. Herr Keller wartet.",
       "[PERSON_1] schreibt. [PERSON_1] ruft an. [PERSON_1] wartet.", EngineConfig::defaults(), 1},
      {"amount_after_a_saluted_name_keeps_its_band",
       "Frau Hallwyler CHF 850'000.- und Frau Anna Hallwyler SFr. 12'500.-",
       "[PERSON_1] [BETRAG: 500k\u20131 Mio.] und [PERSON_2] [BETRAG: <100k]"},
      {"amount_after_a_titled_name_keeps_its_band", "Dr. Anna Beispiel USD 1'500.-",
       "[PERSON_1] [BETRAG: <100k]"},
      {"saluted_full_name_before_the_title", "Herr Marco Keller und Dr. Marco Keller",
       "[PERSON_1] und [PERSON_1]"},
  };
  testing::run_text_cases(cases);
}

}  // namespace
}  // namespace quivra_core
