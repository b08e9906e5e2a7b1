/*
 * Checks the scrubbing pipeline end to end on findings supplied from outside the engine. The
 * built-in detectors are turned off through without_detectors, so only the given spans, the
 * statute guard and placeholder allocation shape each result. Most tests are tables of ScrubCase
 * rows handed to testing::run_cases. Each row names the input, its external spans, the expected
 * scrubbed text, the expected span rows and, optionally, the citations the guard kept. The label
 * test instead calls sanitize_with_external_spans directly with a fresh vault per row, and the
 * last test feeds malformed UTF-8 with every offset pair to check only the shape of the output
 * spans.
 */
#include <gtest/gtest.h>

#include <string>

#include "quivra_core/engine.hpp"
#include "scrub_test_support.hpp"

namespace quivra_core {
namespace {

using testing::external;
using testing::kT2Person;
using testing::ScrubCase;
using testing::SpanRow;
using testing::without_detectors;

// Builds a row with no external spans and no expected span rows, so the scrubbed text must equal
// the input and only the kept citations are compared. The input fills both the input and the
// expected slot, which is why it is copied rather than moved.
ScrubCase statute_case(const char* name, std::string text, std::vector<std::string> kept) {
  return {name, text, without_detectors(), {}, text, {}, std::move(kept)};
}

// The rows pin the accepted citation shape: "Art.", exactly one space, an article number (five
// digits is already too many), an optional "lit." clause with a lower-case letter, then a code
// that must not run on into another letter, or the code first as in "OR Art. 41". An ASCII letter
// glued in front blocks a match, but a non-ASCII letter such as "é" does not. Court decisions need
// "BGE", a year of at most three digits, a known volume numeral and a page with no letter suffix,
// all single-spaced; a five-digit page is rejected.
TEST(StatuteGuard, KeptCitations) {
  const ScrubCase cases[] = {
      statute_case("letter_clause", "Art. 5 lit. c DSG", {"Art. 5 lit. c DSG"}),
      statute_case("five_digit_article", "Art. 12345 DSG", {}),
      statute_case("no_space_after_dot", "Art.5 DSG", {}),
      statute_case("lower_case_article", "art. 5 DSG", {}),
      statute_case("code_runs_on", "Art. 5 DSGx", {}),
      statute_case("upper_case_letter_clause", "Art. 5 lit. C DSG", {}),
      statute_case("letter_clause_at_the_end", "Art. 5 lit. ", {}),
      statute_case("glued_to_a_word", "xArt. 5 DSG", {}),
      statute_case("after_a_non_ascii_letter", "éArt. 5 DSG", {"Art. 5 DSG"}),
      statute_case("every_code", "Art. 47 BankG; Art. 321 StGB, (Art. 8 ZGB) Art. 41 OR.",
                   {"Art. 47 BankG", "Art. 321 StGB", "Art. 8 ZGB", "Art. 41 OR"}),
      statute_case("code_first", "OR Art. 41, OR Art. 41a", {"OR Art. 41"}),
      statute_case("code_first_then_code", "OR Art. 41 OR", {"OR Art. 41"}),
      statute_case("court_decision", "gemäss BGE 140 III 86.", {"BGE 140 III 86"}),
      statute_case("court_decision_page_with_letter", "BGE 140 III 86a", {}),
      statute_case("court_decision_without_page", "siehe BGE 140 III", {}),
      statute_case("court_decision_long_year", "BGE 1400 III 86", {}),
      statute_case("court_decision_long_page", "BGE 140 Ia 12345", {}),
      statute_case("court_decision_unknown_volume", "BGE 140 IIII 86 and BGE 1 Ib 1",
                   {"BGE 1 Ib 1"}),
      statute_case("court_decision_two_spaces", "BGE 140  III 86", {}),
  };
  testing::run_cases(cases);
}

// Each row feeds one external finding over "Anna" and checks how its kind, source and detector
// strings become the placeholder kind, layer and validator. An unrecognised kind such as "CARD",
// or the lower-case "person", is reported as PII. The source picks the layer by family, with an
// empty or unrecognised source falling to "L4", and the detector string picks the validator name.
TEST(ExternalSpans, LabelsAreMappedOntoEngineConstants) {
  struct LabelCase {
    const char* name;
    std::string kind, source, detector;
    std::string expected_kind, layer, validator;
  };
  const LabelCase cases[] = {
      {"unknown_kind", "CARD", "T2 · NER", "Person", "PII", "T2 · NER", kT2Person},
      {"kinds_are_case_sensitive", "person", "T2", "x", "PII", "T2 · NER", "Local Neural NER"},
      {"gliner", "CASE_ID", "T2 · GLiNER2", "GLiNER2 multi", "CASE_ID", "T2 · GLiNER2",
       "GLiNER2-PII Local ONNX"},
      {"lfm", "PASSPORT", "T3 · LFM3", "LFM3", "PASSPORT", "T3 · LFM3", "Tier-3 Local LLM (LFM3)"},
      {"gemma", "MEDICAL", "Gemma4", "gemma-4", "MEDICAL", "T3 · Gemma4",
       "Tier-3 Local LLM (Gemma 4)"},
      {"ollama", "ADDRESS", "local Ollama", "AddressNER", "ADDRESS", "T3 · Ollama",
       "Tier-2 Multilingual Address NER"},
      {"other_tier3", "ORG", "T3 audit", "OrgNER", "ORG", "T3 · LLM",
       "Tier-2 Legal-Entity Org NER"},
      {"unknown_source", "EMAIL", "", "DossierNER", "EMAIL", "L4", "Tier-2 Dossier/Account ID NER"},
      {"semantic_llm", "UID", "x", "Local LLM", "UID", "L4", "Tier-3 Local Semantic LLM"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh vault per row keeps numbering at 1, which is why every row expects "[KIND_1]".
    vault::SessionVault vault;
    // The fourth argument is the finding's priority, the same slot the priority cases below fill
    // with 83 and 95.
    const ExternalSpan span = external(c.kind, 0, 4, 80, c.source, c.detector);
    const SanitizeOutcome outcome =
        sanitize_with_external_spans("Anna", without_detectors(), vault, {&span, 1});
    const std::string placeholder = "[" + c.expected_kind + "_1]";
    EXPECT_EQ(outcome.sanitized_text.view(), placeholder);
    EXPECT_EQ(testing::span_rows(outcome),
              (std::vector<SpanRow>{{placeholder, c.expected_kind, c.layer, c.validator, 0, 4}}));
  }
}

TEST(ExternalSpans, RangesAndPriorities) {
  // "Zoë" takes four bytes because "ë" is two bytes in UTF-8, so "Anna" sits at bytes 6 to 10 and
  // 10 is also the text length. The rows also show the external helper's default labels: layer "T2
  // · NER" and validator kT2Person.
  const SpanRow anna{"[PERSON_1]", "PERSON", "T2 · NER", kT2Person, 6, 10};
  const SpanRow anna_at_0{"[PERSON_1]", "PERSON", "T2 · NER", kT2Person, 0, 4};
  // In "unusable_ranges_skipped", 6..11 runs past the end, 6..6 is empty, 10..6 is reversed, and
  // 0..3 and 3..10 cut "ë" at byte 3, so only 6..10 survives. For overlaps, priority beats length,
  // length beats position, and among equals the first given wins. In
  // "earlier_wins_at_equal_length" both spans are five bytes, and 0..5 takes the space, leaving
  // "Muster" glued on. A kept citation drops a finding that reaches into it but not one beside it.
  const ScrubCase cases[] = {
      {"end_at_text_length",
       "Zoë, Anna",
       without_detectors(),
       {external("PERSON", 6, 10)},
       "Zoë, [PERSON_1]",
       {anna}},
      {"unusable_ranges_skipped",
       "Zoë, Anna",
       without_detectors(),
       {external("PERSON", 6, 11), external("PERSON", 6, 6), external("PERSON", 10, 6),
        external("PERSON", 0, 3), external("PERSON", 3, 10), external("PERSON", 6, 10)},
       "Zoë, [PERSON_1]",
       {anna}},
      {"span_without_labels_skipped",
       "Zoë, Anna",
       without_detectors(),
       {ExternalSpan{nullptr, 0, 4, 80}, external("PERSON", 6, 10)},
       "Zoë, [PERSON_1]",
       {anna}},
      // Labels are mapped once per run of findings that share them, never carried over.
      {"shared_labels_keep_their_own_mapping",
       "Anna Muster AG",
       without_detectors(),
       [] {
         // One labels object is shared by the first and third findings. The third repeats the
         // first's range and is dropped as a same-range duplicate, leaving two rows.
         const auto person = make_external_labels("PERSON", "T2 · NER", "Person");
         const auto org = make_external_labels("ORG", "T3 · Ollama", "OrgNER");
         return std::vector<ExternalSpan>{{person, 0, 4, 80}, {org, 5, 14, 80}, {person, 0, 4, 80}};
       }(),
       "[PERSON_1] [ORG_1]",
       {anna_at_0, {"[ORG_1]", "ORG", "T3 · Ollama", "Tier-2 Legal-Entity Org NER", 5, 14}}},
      {"whole_character_accepted",
       "Zoë, Anna",
       without_detectors(),
       {external("PII", 0, 4)},
       "[PII_1], Anna",
       {{"[PII_1]", "PII", "T2 · NER", kT2Person, 0, 4}}},
      // 95 is capped to 82 and ties with the first finding, which was given first.
      {"priority_capped",
       "Anna",
       without_detectors(),
       {external("ORG", 0, 4, 83), external("PERSON", 0, 4, 95)},
       "[ORG_1]",
       {{"[ORG_1]", "ORG", "T2 · NER", kT2Person, 0, 4}}},
      {"same_range_first_wins",
       "Anna",
       without_detectors(),
       {external("PERSON", 0, 4), external("ORG", 0, 4)},
       "[PERSON_1]",
       {{"[PERSON_1]", "PERSON", "T2 · NER", kT2Person, 0, 4}}},
      {"higher_priority_wins_overlap",
       "Anna Muster",
       without_detectors(),
       {external("PERSON", 0, 11, 50), external("ORG", 5, 11, 60)},
       "Anna [ORG_1]",
       {{"[ORG_1]", "ORG", "T2 · NER", kT2Person, 5, 11}}},
      {"longer_wins_at_equal_priority",
       "Anna Muster",
       without_detectors(),
       {external("ORG", 0, 4), external("PERSON", 0, 11)},
       "[PERSON_1]",
       {{"[PERSON_1]", "PERSON", "T2 · NER", kT2Person, 0, 11}}},
      {"earlier_wins_at_equal_length",
       "Anna Muster",
       without_detectors(),
       {external("ORG", 3, 8), external("PERSON", 0, 5)},
       "[PERSON_1]Muster",
       {{"[PERSON_1]", "PERSON", "T2 · NER", kT2Person, 0, 5}}},
      {"statute_shields_low_priority",
       "Art. 41 OR Anna",
       without_detectors(),
       {external("ORG", 8, 15), external("PERSON", 11, 15)},
       "Art. 41 OR [PERSON_1]",
       {{"[PERSON_1]", "PERSON", "T2 · NER", kT2Person, 11, 15}},
       {"Art. 41 OR"}},
  };
  testing::run_cases(cases);
}

// A token already in the input with the full "[KIND_N]" form, an upper-case kind and a number,
// reserves that number, so new placeholders of that kind skip it. For "[PERSON_2][PERSON_1] Anna"
// the next free number is 3. Lower-case kinds, a missing number or a missing "]" reserve nothing.
// An inner "[PERSON_1]" after an extra "[" still counts, and a kind with its own underscore,
// CASE_ID, is read whole.
TEST(ReservedTokens, PlaceholdersAlreadyInTheTextAreSkipped) {
  // Findings are four bytes, the length of "Anna". In "[PERSON_1] met Anna" it starts after the
  // ten-byte token plus " met ", at 15.
  const auto person_at = [](std::size_t start) { return external("PERSON", start, start + 4); };
  const auto row = [](const char* placeholder, std::size_t start) {
    return SpanRow{placeholder, "PERSON", "T2 · NER", kT2Person, start, start + 4};
  };
  const ScrubCase cases[] = {
      {"reserved",
       "[PERSON_1] met Anna",
       without_detectors(),
       {person_at(15)},
       "[PERSON_1] met [PERSON_2]",
       {row("[PERSON_2]", 15)}},
      {"several_reserved",
       "[PERSON_2][PERSON_1] Anna",
       without_detectors(),
       {person_at(21)},
       "[PERSON_2][PERSON_1] [PERSON_3]",
       {row("[PERSON_3]", 21)}},
      {"lower_case_not_reserved",
       "[person_1] met Anna",
       without_detectors(),
       {person_at(15)},
       "[person_1] met [PERSON_1]",
       {row("[PERSON_1]", 15)}},
      {"no_number_not_reserved",
       "[PERSON_] met Anna",
       without_detectors(),
       {person_at(14)},
       "[PERSON_] met [PERSON_1]",
       {row("[PERSON_1]", 14)}},
      {"inner_token_reserved",
       "[[PERSON_1] Anna",
       without_detectors(),
       {person_at(12)},
       "[[PERSON_1] [PERSON_2]",
       {row("[PERSON_2]", 12)}},
      {"unclosed_brackets",
       "[[[ Anna [PERSON_1",
       without_detectors(),
       {person_at(4)},
       "[[[ [PERSON_1] [PERSON_1",
       {row("[PERSON_1]", 4)}},
      {"kind_with_underscore",
       "[CASE_ID_1] Anna",
       without_detectors(),
       {external("CASE_ID", 12, 16)},
       "[CASE_ID_1] [CASE_ID_2]",
       {{"[CASE_ID_2]", "CASE_ID", "T2 · NER", kT2Person, 12, 16}}},
  };
  testing::run_cases(cases);
}

// Placeholders are keyed by kind plus a folded form of the value, so repeats of one value share a
// number. In the first row the third span, 15 to 20, covers " anna" including the second of its
// two leading spaces, and still gets [PERSON_1]. The space is left out of the key but is still
// replaced. Folding handles non-ASCII letters ("ÄRZTE" and "ärzte" are six bytes each), a
// different kind gives a separate key, and SECRET values keep their case in the key.
TEST(CanonicalKeys, OneValueOnePlaceholder) {
  const auto span = [](std::string kind, std::size_t start, std::size_t end) {
    return external(std::move(kind), start, end);
  };
  const auto row = [](const char* placeholder, const char* kind, std::size_t start,
                      std::size_t end) {
    return SpanRow{placeholder, kind, "T2 · NER", kT2Person, start, end};
  };
  const ScrubCase cases[] = {
      {"case_and_white_space_folded",
       "Anna, ANNA and  anna",
       without_detectors(),
       {span("PERSON", 0, 4), span("PERSON", 6, 10), span("PERSON", 15, 20)},
       "[PERSON_1], [PERSON_1] and [PERSON_1]",
       {row("[PERSON_1]", "PERSON", 0, 4), row("[PERSON_1]", "PERSON", 6, 10),
        row("[PERSON_1]", "PERSON", 15, 20)}},
      {"unicode_lower_case",
       "ÄRZTE ärzte",
       without_detectors(),
       {span("ORG", 0, 6), span("ORG", 7, 13)},
       "[ORG_1] [ORG_1]",
       {row("[ORG_1]", "ORG", 0, 6), row("[ORG_1]", "ORG", 7, 13)}},
      {"kind_is_part_of_the_key",
       "Anna Anna",
       without_detectors(),
       {span("PERSON", 0, 4), span("ORG", 5, 9)},
       "[PERSON_1] [ORG_1]",
       {row("[PERSON_1]", "PERSON", 0, 4), row("[ORG_1]", "ORG", 5, 9)}},
      {"secrets_keep_their_case",
       "AbCdEfGh abcdefgh AbCdEfGh",
       without_detectors(),
       {span("SECRET", 0, 8), span("SECRET", 9, 17), span("SECRET", 18, 26)},
       "[SECRET_1] [SECRET_2] [SECRET_1]",
       {row("[SECRET_1]", "SECRET", 0, 8), row("[SECRET_2]", "SECRET", 9, 17),
        row("[SECRET_1]", "SECRET", 18, 26)}},
  };
  testing::run_cases(cases);
}

// Feeds malformed and truncated UTF-8, with known secrets and gazetteer terms that overlap it.
// Whatever the engine keeps must come out as non-empty, ordered, non-overlapping spans inside the
// input.
TEST(ArbitraryBytes, SpansStayInRangeAndInOrder) {
  using namespace std::string_literals;
  const std::string inputs[] = {
      "\xFF\xFE"
      "Art. 5 DSG\xC3"s,
      "BGE 1 I\xE2\x82"s,
      "-----BEGIN \xF0\x9F PRIVATE KEY-----\x80"s,
      "[\xC3[PII_1\xFF]]"s,
      "Acme\xC3\xA9"
      "acme \xE1\xBA\x9E\xC3 Tr0ub4dor&3xyz\xFF"s,
      "\x00\x01 diagnose\xED\xA0\x80"s,
  };
  EngineConfig config;
  config.known_secrets = {"Tr0ub4dor&3xyz", "\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8"s};
  config.gazetteer_terms = {"acme",
                            "\xC3\xA9"
                            "acme"s};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(::testing::PrintToString(input));
    // An external finding for every pair of offsets, most of them off character boundaries.
    std::vector<ExternalSpan> spans;
    for (std::size_t start = 0; start <= input.size(); ++start) {
      // Ends start at the start and run one past the input size, so each start also yields one
      // empty span and one out-of-range span that must be dropped.
      for (std::size_t end = start; end <= input.size() + 1; ++end) {
        spans.push_back(external("PII", start, end));
      }
    }
    // Each mode gets its own fresh vault, so placeholders allocated in one mode are not in the
    // vault used for the other.
    for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {
      config.mode = mode;
      vault::SessionVault vault;
      const SanitizeOutcome outcome = sanitize_with_external_spans(input, config, vault, spans);
      std::size_t previous_end = 0;
      for (const RedactionSpan& span : outcome.spans) {
        // previous_end starts at 0 and takes each span's end, so this checks spans are sorted by
        // start and never overlap. The next two lines forbid empty spans and ends past the input.
        EXPECT_LE(previous_end, span.start);
        EXPECT_LT(span.start, span.end);
        EXPECT_LE(span.end, input.size());
        previous_end = span.end;
      }
    }
  }
}

}  // namespace
}  // namespace quivra_core
