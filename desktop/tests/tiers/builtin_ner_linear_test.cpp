// The recogniser builds the word runs of the text once. Here a plain reading of the organisation
// and person rules, which takes the runs of the text before each suffix and after each cue anew,
// checks that doing so changes no finding.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quivra_core/unicode.hpp"
#include "tiers/builtin_ner.hpp"
#include "tiers/ner_cues.hpp"
#include "tiers/word_runs.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

namespace unicode = quivra_core::unicode;
using Range = std::pair<std::size_t, std::size_t>;

// Reference title test: trims the word to its alphanumeric core, lowercases ASCII letters only and
// compares it with a fixed list. So "Dr." and "DR" are titles, but a word with extra letters is
// not.
bool reference_title(std::string_view word) {
  std::string core(trim_to_alphanumeric(word));
  if (core.empty()) return false;
  for (char& c : core) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  for (const char* title : {"dr", "mr", "ms", "med", "iur", "jur", "rer", "oec", "ing", "lic",
                            "mrs", "prof", "phil", "mlaw", "herr", "frau"}) {
    if (core == title) return true;
  }
  return false;
}

// For each suffix in list order and each occurrence left to right, rebuilds the word runs of the
// text before it. The suffix must not be followed by a letter or digit, so "AGB" does not count as
// "AG". At most four name words before it are taken leftwards, with "&" joining them without
// counting. The span runs from the first taken word to the end of the suffix.
std::vector<Range> reference_organisations(std::string_view text) {
  std::vector<Range> found;
  for (const std::string_view suffix : kOrgSuffixes) {
    std::size_t from = 0;
    for (std::size_t m; (m = text.find(suffix, from)) != std::string_view::npos;) {
      const std::size_t p = m + suffix.size();
      from = p;
      if (p < text.size() && unicode::is_alphanumeric(unicode::decode_at(text, p).code_point)) {
        continue;
      }
      const auto runs = collect_word_spans(text.substr(0, m));
      if (runs.empty() || !is_capitalized_name_word(runs.back().word)) continue;
      std::size_t start = runs.back().start;
      int count = 1;
      // In "Null Eins Zwei Drei Vier Holding" the four words before the suffix fill the count, so
      // the span starts at Eins, byte 5.
      for (std::size_t j = runs.size() - 1; j > 0 && count < 4; --j) {
        const WordSpan& run = runs[j - 1];
        if (run.word == "&") {
          start = run.start;
        } else if (is_capitalized_name_word(run.word)) {
          start = run.start;
          ++count;
        } else {
          break;
        }
      }
      found.emplace_back(start, p);
    }
  }
  return found;
}

// For each cue and each occurrence, rebuilds the runs of the text after it; the first run must
// start right at the cue's end.
std::vector<Range> reference_persons(std::string_view text) {
  std::vector<Range> found;
  for (const PersonCue& cue : kPersonCues) {
    std::size_t from = 0;
    for (std::size_t m; (m = text.find(cue.cue, from)) != std::string_view::npos;) {
      const std::size_t p = m + cue.cue.size();
      from = p;
      const std::string_view rest = text.substr(p);
      const auto runs = collect_word_spans(rest);
      if (runs.empty() || runs[0].start != 0) continue;
      // True when run i is separated from run i-1 by exactly one ASCII space.
      const auto one_space = [&](std::size_t i) {
        return runs[i].start - runs[i - 1].end == 1 && rest[runs[i - 1].end] == ' ';
      };
      // k is at most 2, so no more than three titles are skipped; the loop stops after the title
      // at index k even if more follow.
      const std::size_t k = std::min<std::size_t>(runs.size() - 1, 2);
      std::size_t idx = 0;
      while (reference_title(runs[idx].word)) {
        const bool was_last = idx == k;
        ++idx;
        if (was_last || !one_space(idx)) break;
      }
      // After skipping, a capitalised name word must follow, one space after the last title if any
      // titles were skipped.
      if (idx >= runs.size() || (idx > 0 && !one_space(idx)) ||
          !is_capitalized_name_word(runs[idx].word)) {
        continue;
      }
      std::size_t end = runs[idx].end;
      bool two_words = false;
      // A second name word one space further lengthens the span; cues that need two names drop the
      // match without it.
      if (idx + 1 < runs.size() && one_space(idx + 1) &&
          is_capitalized_name_word(runs[idx + 1].word)) {
        end = runs[idx + 1].end;
        two_words = true;
      }
      if (!cue.one_name_word_enough && !two_words) continue;
      // Runs are measured in rest, so p is added to make the end a text offset. The start is
      // either the cue itself or the point after it, as the cue's flag says.
      found.emplace_back(cue.span_starts_at_cue ? m : p, p + end);
    }
  }
  return found;
}

// Keeps the product's order, because the comparison requires it to match the reference's
// cue-by-cue and suffix-by-suffix order.
std::vector<Range> product_ranges(std::string_view text, std::string_view kind) {
  std::vector<Range> found;
  for (const auto& span : extract_tier2_builtin_ner(text)) {
    if (span.kind() == kind) found.emplace_back(span.start, span.end);
  }
  return found;
}

// Joins 1 to 60 pieces drawn at random from a list that includes every cue and suffix, so cues and
// suffixes meet names, titles, separators and invalid bytes in many arrangements.
std::string generated_text(std::mt19937& rng) {
  static const std::vector<std::string> kPieces = [] {
    std::vector<std::string> pieces = {
        // titles, stop words, names of every shape, separators, bytes that are not UTF-8
        "Dr.",    "med.",
        "Prof.",  "iur.",
        "Mrs",    "Die",
        "Herr",   "M\u00E4rz",
        "&",      "& ",
        "Hans",   "Anna",
        "Muster", "\u00D6z",
        "A",      "MUSTER",
        "x",      "de",
        "Acme",   "Ltd",
        "O'Neil", "Br\u00FCder-",
        " ",      " ",
        " ",      "  ",
        ", ",     ".",
        "\n",     "-",
        "'",      "\u2019",
        "\xFF",   "\xC3",
        "\t"};
    for (const auto& cue : kPersonCues) pieces.emplace_back(cue.cue);
    for (const auto suffix : kOrgSuffixes) pieces.emplace_back(suffix);
    return pieces;
  }();
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 60);
  std::string text;
  for (int i = length(rng); i > 0; --i) text += kPieces[piece(rng)];
  return text;
}

TEST(BuiltinNerWordRuns, BuiltOnceGivesTheSameFindingsAsRebuiltPerCue) {
  // A fixed seed makes every run see the same 3000 texts.
  std::mt19937 rng(20240117);
  std::size_t organisations = 0;
  std::size_t persons = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = generated_text(rng);
    SCOPED_TRACE(text);
    const auto expected_orgs = reference_organisations(text);
    const auto expected_persons = reference_persons(text);
    // ASSERT stops at the first differing text, which the trace prints.
    ASSERT_EQ(product_ranges(text, "ORG"), expected_orgs);
    ASSERT_EQ(product_ranges(text, "PERSON"), expected_persons);
    organisations += expected_orgs.size();
    persons += expected_persons.size();
  }
  // The generator must reach both rules often enough for the comparison to mean something.
  EXPECT_GT(organisations, 500u);
  EXPECT_GT(persons, 500u);
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
