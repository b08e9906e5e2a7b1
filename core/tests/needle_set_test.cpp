#include "needle_set.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "literal_match.hpp"

namespace quivra_core {
namespace {

constexpr FindingLabels kOrg{"ORG", "L3", "test"};

using Occurrences = std::vector<std::pair<std::uint32_t, std::size_t>>;

// What one search per needle gives, each continuing where the last occurrence ended.
Occurrences one_search_per_needle(std::string_view text,
                                  const std::vector<std::string_view>& needles) {
  Occurrences out;
  for (std::uint32_t i = 0; i < needles.size(); ++i) {
    for (std::size_t pos = find_bytes(text, needles[i]); pos != std::string_view::npos;
         pos = find_bytes(text, needles[i], pos + needles[i].size())) {
      out.emplace_back(i, pos);
    }
  }
  return out;
}

TEST(NeedleSet, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string_view> needles;
  };
  const std::vector<Case> cases = {
      {"self_overlap_never_overlaps", "aaaaaaaaa", {"aaaa", "aa"}},
      {"prefix_of_another", "abcdefgh abcd", {"abcd", "abcdefgh", "abcdefghi"}},
      {"same_needle_twice", "abcdabcd", {"abcd", "abcd"}},
      {"short_and_empty", "xyz xy", {"xy", "", "x", "xyz "}},
      {"at_the_very_end", "....abcd", {"abcd", "bcd."}},
      {"multi_byte",
       "\xC3\xBC"
       "ber \xC3\xBC"
       "ber",
       {"\xC3\xBC"
        "ber",
        "ber \xC3\xBC"}},
      {"text_shorter_than_prefix", "abc", {"abcd", "ab"}},
      {"text_starts_inside_a_needle", "bcdefghijkl bcdefghijkl", {"abcdefghijkl"}},
      {"long_needle_at_the_very_end", "........ abcdefghijklmnopqrs", {"jklmnopqrs", "lmnopqrs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NeedleSet set(c.needles);
    const Occurrences expected = one_search_per_needle(c.text, c.needles);
    EXPECT_EQ(set.find_all(c.text), expected);
    EXPECT_EQ(set.any_in(c.text), !expected.empty());
  }
}

// Random texts over a small alphabet make prefixes collide and occurrences overlap constantly.
// Long needles alone make the search sample the text at its widest spacing.
TEST(NeedleSet, AgreesWithOneSearchPerNeedle) {
  std::uint64_t state = 42;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>((state >> 33) % bound);
  };
  constexpr std::string_view kAlphabet = "aab ";
  struct Lengths {
    std::uint32_t shortest;
    std::uint32_t spread;
  };
  for (const Lengths lengths : {Lengths{1, 12}, Lengths{9, 30}}) {
    for (int round = 0; round < 400; ++round) {
      std::vector<std::string> owned(1 + next(12));
      for (auto& needle : owned) {
        for (std::uint32_t n = lengths.shortest + next(lengths.spread); n > 0; --n) {
          needle += kAlphabet[next(4)];
        }
      }
      // Needles planted now and then, so that long ones occur too.
      std::string text;
      for (std::uint32_t n = next(300); n > 0; --n) {
        if (next(16) == 0) {
          text += owned[next(static_cast<std::uint32_t>(owned.size()))];
        } else {
          text += kAlphabet[next(4)];
        }
      }
      const std::vector<std::string_view> needles(owned.begin(), owned.end());
      const NeedleSet set(needles);
      ASSERT_EQ(set.find_all(text), one_search_per_needle(text, needles))
          << "shortest " << lengths.shortest << ", round " << round;
    }
  }
}

TEST(AddWholeWordMatches, ManyTermsGiveWhatOneSearchPerTermGives) {
  const std::string text =
      "ACME Holding, Acme-Labs und acme; \u00DCBER-Gruppe, \u00FCber-gruppe x\u00FCber-gruppe, "
      "Alpha Beta Gamma, Alpha-Beta, alphabet, BETA, gamma1, Gamma Delta, Ab Cd \u0130x Ef";
  const std::vector<std::vector<std::string_view>> term_lists = {
      {"acme", "ACME Holding", "\u00DCber-Gruppe", "alpha", "beta", "Gamma", "Delta", "Alpha Beta",
       "acme", "labs", "gamma"},
      // Few long terms: one pass of the set still beats a search each. The last two overlap
      // around a letter whose lower case is longer.
      {"Alpha Beta Gamma", "\u00DCber-Gruppe", "Ab Cd \u0130x", "Cd \u0130x Ef"}};
  const LowerCasedText lowered = lower_case_with_offsets(text);
  for (const auto& terms : term_lists) {
    SCOPED_TRACE(terms.front());
    CandidateList expected;
    for (const std::string_view term : terms) {
      add_whole_word_matches(text, lowered, term, kOrg, 84, expected);
    }
    CandidateList together;
    add_whole_word_matches(text, lowered, terms, kOrg, 84, together);
    ASSERT_EQ(together.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(together[i].start, expected[i].start);
      EXPECT_EQ(together[i].end, expected[i].end);
    }
    EXPECT_GE(expected.size(), terms.size());
  }
}

// Random texts of letters whose lower case keeps, grows or shrinks its length, and invalid bytes:
// the runs behind the occurrences are looked up in another order than one search per term takes.
TEST(AddWholeWordMatches, RandomTermsGiveWhatOneSearchPerTermGives) {
  std::uint64_t state = 7;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>((state >> 33) % bound);
  };
  const std::string_view pieces[] = {"a",      "A",      "b",      " ",      " ", "-",
                                     "\u00E4", "\u00C4", "\u0130", "\u212A", "k", "\xFF"};
  const auto random_string = [&](std::uint32_t length) {
    std::string out;
    for (; length > 0; --length) out += pieces[next(std::size(pieces))];
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> owned(1 + next(10));
    for (auto& term : owned) term = random_string(3 + next(5));
    // Terms planted between spaces now and then, so that whole words occur.
    std::string text;
    for (std::uint32_t n = next(200); n > 0; --n) {
      if (next(8) == 0) {
        text += ' ' + owned[next(static_cast<std::uint32_t>(owned.size()))] + ' ';
      } else {
        text += random_string(1);
      }
    }
    const std::vector<std::string_view> terms(owned.begin(), owned.end());
    const LowerCasedText lowered = lower_case_with_offsets(text);
    CandidateList expected;
    for (const std::string_view term : terms) {
      add_whole_word_matches(text, lowered, term, kOrg, 84, expected);
    }
    CandidateList together;
    add_whole_word_matches(text, lowered, terms, kOrg, 84, together);
    ASSERT_EQ(together.size(), expected.size()) << "round " << round;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(together[i].start, expected[i].start) << "round " << round << ", " << i;
      ASSERT_EQ(together[i].end, expected[i].end) << "round " << round << ", " << i;
    }
  }
}

}  // namespace
}  // namespace quivra_core
