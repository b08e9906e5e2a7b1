/*
 * Pins the built-in recogniser's output on fixed texts. For each case it checks the exact spans,
 * in the order produced, with their kind, detector, priority and byte offsets. Spans of one pass
 * come together, and addresses come before persons, as the mixed sentence shows. It then checks
 * the two helpers the rules rest on: collect_word_spans, whose runs include surrounding
 * punctuation while the word does not, and is_capitalized_name_word.
 */
#include "tiers/builtin_ner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tiers/word_runs.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

// Names the rule expected to produce a span; fields_of gives the kind, detector text and priority
// that rule stamps on it.
enum class Pass { kAddress, kOrg, kPerson, kCaseId };

struct ExpectedSpan {
  Pass pass;
  std::size_t start;
  std::size_t end;
};

struct PassFields {
  const char* kind;
  const char* detector;
  std::uint8_t priority;
};

// Priorities: case id 77, address 76, organisation 75, person 74.
PassFields fields_of(Pass pass) {
  switch (pass) {
    case Pass::kAddress:
      return {"ADDRESS", "Tier-2 Multilingual Address NER", 76};
    case Pass::kOrg:
      return {"ORG", "Tier-2 Legal-Entity Org NER", 75};
    case Pass::kPerson:
      return {"PERSON", "Tier-2 Contextual Person NER", 74};
    case Pass::kCaseId:
      return {"CASE_ID", "Tier-2 Dossier/Account ID NER", 77};
  }
  return {};
}

using std::string_literals::operator""s;

TEST(BuiltinNer, FindsExactlyTheseSpansInThisOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<ExpectedSpan> spans;
  };
  // Offsets are bytes: in the first case "ü" takes two, so the 30-character text ends at 31. A
  // five-digit house number takes no following letter, an address stops before a short town, and a
  // street cue stops at its number. The Ltd. case matches two suffixes and gives a span for each.
  // Each matching person cue gives its own span, so one name can be reported several times. The
  // s-suffixed last literal keeps its NUL byte.
  const std::vector<Case> cases = {
      {"street_number_postcode_town",
       "Bahnhofstrasse 12, 8001 Z\u00FCrich",
       {{Pass::kAddress, 0, 31}}},
      {"abbreviated_street_with_letter", "Hauptstr. 5a", {{Pass::kAddress, 0, 12}}},
      {"long_number_takes_no_letter", "Bahnhofstrasse 12345b", {{Pass::kAddress, 0, 20}}},
      {"uppercase_umlaut_starts_street", "\u00DCberweg 3", {{Pass::kAddress, 0, 10}}},
      {"short_town_not_taken", "Seeweg 4, 8002 Zu", {{Pass::kAddress, 0, 8}}},
      {"street_cue_stops_at_numbered_word",
       "Rue du Lac 12, 1003 Lausanne",
       {{Pass::kAddress, 0, 13}}},
      {"street_cue_number_with_letter", "Via Roma 5a", {{Pass::kAddress, 0, 11}}},
      {"street_cue_stops_at_bracket", "(Corso Italia 7]", {{Pass::kAddress, 1, 15}}},
      {"legal_entity_with_ampersand", "Muster & Partner AG", {{Pass::kOrg, 0, 19}}},
      {"legal_entity_after_lowercase_word", "die Muster AG", {{Pass::kOrg, 4, 13}}},
      {"legal_entity_starts_at_ampersand", "und & Partner AG", {{Pass::kOrg, 4, 16}}},
      {"both_ltd_suffixes", "Acme Ltd.", {{Pass::kOrg, 0, 9}, {Pass::kOrg, 0, 8}}},
      {"legal_entity_stops_after_four_names",
       "Null Eins Zwei Drei Vier Holding",
       {{Pass::kOrg, 5, 32}}},
      {"salutation_and_title",
       "Herr Dr. Hans Muster",
       {{Pass::kPerson, 0, 20}, {Pass::kPerson, 5, 20}}},
      {"role_word_takes_name_only", "Klient Hans Muster", {{Pass::kPerson, 7, 18}}},
      {"two_names_needed_and_found", "von Hans Muster", {{Pass::kPerson, 4, 15}}},
      {"cue_inside_a_word", "Roman Hans Muster", {{Pass::kPerson, 6, 17}}},
      {"span_keeps_run_full_stop", "Herr M\u00FCller.", {{Pass::kPerson, 0, 13}}},
      {"titles_skipped_cue_by_cue",
       "Frau Prof. Dr. med. Anna Beispiel",
       {{Pass::kPerson, 0, 33}, {Pass::kPerson, 11, 33}, {Pass::kPerson, 5, 33}}},
      {"at_most_three_titles_skipped",
       "Klient Dr. Prof. med. iur. Hans",
       {{Pass::kPerson, 7, 31}, {Pass::kPerson, 11, 31}}},
      {"file_number_without_label", "Dossier-Nr.: 2024-117.", {{Pass::kCaseId, 13, 21}}},
      {"case_hash_number", "Case #AB-1234/5", {{Pass::kCaseId, 6, 15}}},
      {"sentence_with_person_and_address",
       "Wir treffen uns mit Anna Meier an der Seestrasse 4a, 8002 Z\u00FCrich.",
       {{Pass::kAddress, 38, 65}, {Pass::kPerson, 20, 30}}},
      {"short_street_word", "Weg 5", {}},
      {"street_without_number", "Seestrasse", {}},
      {"street_cue_without_digit", "Rue de la Paix", {}},
      {"letter_after_suffix", "Muster AGB", {}},
      {"stop_word_after_salutation", "Herr Die", {}},
      {"all_capital_name", "Herr MUSTER", {}},
      {"one_name_where_two_needed", "von Muster", {}},
      {"short_file_number", "Az. 12", {}},
      {"title_without_name", "Herr Dr.", {}},
      {"two_spaces_before_name", "Herr  Hans", {}},
      {"empty", "", {}},
      // Invalid bytes are characters without properties: they end runs and never get split.
      {"invalid_byte_ends_street_word", "Seestrasse\xFF 12", {}},
      {"invalid_byte_inside_cue_stretch", "Rue de\xFF 12", {{Pass::kAddress, 0, 10}}},
      {"truncated_character_after_number", "Dossier-Nr. 1234\xE2\x82", {{Pass::kCaseId, 12, 16}}},
      {"invalid_byte_splits_name", "Herr M\xFFller", {}},
      {"truncated_character_after_salutation", "Herr \xC3", {}},
      {"nul_bytes", "Klient \0Hans"s, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto spans = extract_tier2_builtin_ner(c.text);
    ASSERT_EQ(spans.size(), c.spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      SCOPED_TRACE(i);
      const PassFields expected = fields_of(c.spans[i].pass);
      EXPECT_EQ(spans[i].kind(), expected.kind);
      EXPECT_EQ(spans[i].source(), "T2 \u00B7 NER");
      EXPECT_EQ(spans[i].detector(), expected.detector);
      EXPECT_EQ(spans[i].priority, expected.priority);
      EXPECT_EQ(std::tie(spans[i].start, spans[i].end), std::tie(c.spans[i].start, c.spans[i].end));
    }
  }
}

TEST(CollectWordSpans, RunsCoverPunctuationWordsDoNot) {
  struct Run {
    std::size_t start;
    std::size_t end;
    std::string word;
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<Run> runs;
  };
  // A run's offsets take in leading and trailing punctuation while its word drops it: "Dr." runs 0
  // to 3 with the word Dr. The apostrophe case is ten bytes because the curly apostrophe takes
  // three. A run of punctuation alone yields nothing. The literal around \xFF is split so that the
  // letters after it are not read as more hex digits of the escape.
  const std::vector<Case> cases = {
      {"trailing_full_stop", "Dr. Hans", {{0, 3, "Dr"}, {4, 8, "Hans"}}},
      {"apostrophes_and_hyphen", "'d\u2019Arc-' x", {{0, 10, "d\u2019Arc"}, {11, 12, "x"}}},
      {"ampersand_is_a_word", "A & B", {{0, 1, "A"}, {2, 3, "&"}, {4, 5, "B"}}},
      {"punctuation_only_run_left_out", "a -.- b", {{0, 1, "a"}, {6, 7, "b"}}},
      {"other_scripts_and_numbers",
       "\u0416\u0436 \u0663\u00BD",
       {{0, 4, "\u0416\u0436"}, {5, 9, "\u0663\u00BD"}}},
      {"invalid_byte_ends_run",
       "ab\xFF"
       "cd",
       {{0, 2, "ab"}, {3, 5, "cd"}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto runs = collect_word_spans(c.text);
    ASSERT_EQ(runs.size(), c.runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(runs[i].start, c.runs[i].start);
      EXPECT_EQ(runs[i].end, c.runs[i].end);
      EXPECT_EQ(runs[i].word, c.runs[i].word);
    }
  }
}

TEST(IsCapitalizedNameWord, Table) {
  struct Case {
    const char* name;
    std::string word;
    bool expected;
  };
  // A name word needs an uppercase first letter, at least two characters and a lowercase letter.
  // It must not be all capitals or a listed stop word, and stop words are matched
  // case-sensitively. Leading marks such as & or an invalid byte are trimmed first.
  const std::vector<Case> cases = {
      {"plain_name", "Muster", true},
      {"umlaut_name", "\u00D6zil", true},
      {"two_characters", "Al", true},
      {"ampersand_prefix_trimmed", "&Muster", true},
      {"one_character", "A", false},
      {"lowercase_first", "muster", false},
      {"all_capitals", "MUSTER", false},
      {"stop_word", "Herr", false},
      {"stop_word_with_umlaut", "M\u00E4rz", false},
      {"stop_word_is_case_sensitive", "HErr", true},
      {"digit_first", "1abc", false},
      {"no_lowercase_letter", "A1", false},
      {"invalid_byte_trimmed_like_punctuation",
       "\xFF"
       "Ab",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_capitalized_name_word(c.word), c.expected);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
