#include "literal_match.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quivra_core/validators.hpp"
#include "quivra_core/unicode.hpp"

namespace quivra_core {
namespace {

struct Match {
  std::size_t start;
  std::size_t end;
  std::string value;
  friend bool operator==(const Match&, const Match&) = default;
};

void PrintTo(const Match& m, std::ostream* os) {
  *os << "[" << m.start << ", " << m.end << ") '" << m.value << "'";
}

constexpr FindingLabels kOrgLabels{"ORG", "L3", "test"};

std::vector<Match> matches_of(std::string_view text, const CandidateList& candidates) {
  std::vector<Match> result;
  for (const auto& c : candidates) {
    result.push_back({c.start, c.end, std::string(c.value_in(text))});
  }
  return result;
}

std::vector<Match> literal_matches(std::string_view text, std::string_view term, bool whole_word) {
  CandidateList out;
  add_literal_matches(text, term, kOrgLabels, 84, whole_word, out);
  return matches_of(text, out);
}

struct LiteralCase {
  const char* name;
  std::string term;
  std::string text;
  bool whole_word;
  std::vector<Match> expected;
};

TEST(AddLiteralMatches, Table) {
  const LiteralCase cases[] = {
      {"exact_non_overlapping", "aa", "aaa", false, {{0, 2, "aa"}}},
      {"exact_back_to_back",
       "s3cret!!",
       "s3cret!!s3cret!!",
       false,
       {{0, 8, "s3cret!!"}, {8, 16, "s3cret!!"}}},
      {"exact_other_case_not_found", "s3cret!!", "S3CRET!!", false, {}},
      {"exact_ignores_neighbours", "s3cret!!", "xs3cret!!y", false, {{1, 9, "s3cret!!"}}},
      {"word_capitals_keep_their_case",
       "Acme Corp",
       "at ACME CORP today",
       true,
       {{3, 12, "ACME CORP"}}},
      {"word_then_hyphen", "Acme Corp", "acme corp-x", true, {{0, 9, "acme corp"}}},
      {"word_then_dot", "Acme Corp", "acme corp.", true, {{0, 9, "acme corp"}}},
      {"word_then_comma", "Acme Corp", "acme corp, ok", true, {{0, 9, "acme corp"}}},
      {"word_underscores_both_sides", "Acme Corp", "_acme corp_", true, {{1, 10, "acme corp"}}},
      {"word_then_digit", "Acme Corp", "acme corp1", true, {}},
      {"word_then_letter", "Acme Corp", "acme corps", true, {}},
      {"word_after_letter", "Acme Corp", "xacme corp", true, {}},
      {"word_after_accented_letter", "Acme Corp", "\u00E9acme corp", true, {}},
      {"word_after_other_script", "Acme Corp", "\u65E5acme corp", true, {}},
      {"word_then_arabic_indic_digit", "Acme Corp", "acme corp\u0663", true, {}},
      {"word_between_invalid_bytes",
       "Acme Corp",
       "\xFF"
       "acme corp\xC3",
       true,
       {{1, 10, "acme corp"}}},
      {"rejected_occurrence_skipped", "ab", "xab ab", true, {{4, 6, "ab"}}},
      {"overlap_with_rejected_never_tried", "aa", "xaa aa", true, {{4, 6, "aa"}}},
      {"umlaut_term_lower_text", "\u00DCber", "die \u00FCber-Gruppe", true, {{4, 9, "\u00FCber"}}},
      {"umlaut_text_capitals", "\u00FCber", "\u00DCBER", true, {{0, 5, "\u00DCBER"}}},
      {"shrinking_character_maps_back", "kilo", "x \u212Ailo y", true, {{2, 8, "\u212Ailo"}}},
      {"final_sigma_both_spellings",
       "\u039F\u0394\u039F\u03A3",
       "\u039F\u0394\u039F\u03A3 \u03BF\u03B4\u03BF\u03C2",
       true,
       {{0, 8, "\u039F\u0394\u039F\u03A3"}, {9, 17, "\u03BF\u03B4\u03BF\u03C2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(literal_matches(c.text, c.term, c.whole_word), c.expected);
  }
}

TEST(AddWholeWordMatches, SharesOneLowerCasedCopyAcrossTerms) {
  const std::string text = "Acme and \u00DCBER-Gruppe met Acme's board";
  const LowerCasedText lowered = lower_case_with_offsets(text);
  for (const std::string term : {"acme", "\u00FCber-gruppe", "board", "met acme"}) {
    SCOPED_TRACE(term);
    CandidateList shared;
    add_whole_word_matches(text, lowered, term, kOrgLabels, 84, shared);
    EXPECT_EQ(matches_of(text, shared), literal_matches(text, term, true));
    EXPECT_FALSE(shared.empty());
  }
}

TEST(LowerCaseWithOffsets, MapsEveryByteToItsCharacter) {
  // 'A', 'Ü' (2 bytes), the Kelvin sign (3 bytes, lowers to 1), an invalid byte, 'İ' (2 bytes,
  // lowers to 3), then two ASCII letters.
  const LowerCasedText lowered = lower_case_with_offsets("A\u00DC\u212A\xFF\u0130Yz");
  EXPECT_EQ(lowered.lower.view(), "a\u00FCk\xFFi\u0307yz");
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> ends;
  for (std::size_t i = 0; i < lowered.lower.size(); ++i) {
    starts.push_back(lowered.char_start(i));
    ends.push_back(lowered.char_end(i));
  }
  EXPECT_EQ(starts, (std::vector<std::uint32_t>{0, 1, 1, 3, 6, 7, 7, 7, 9, 10}));
  EXPECT_EQ(ends, (std::vector<std::uint32_t>{1, 3, 3, 6, 7, 9, 9, 9, 10, 11}));
}

TEST(LowerCaseWithOffsets, LowersOnlyTheAsciiCapitals) {
  std::string text;
  std::string expected;
  for (int c = 1; c < 0x80; ++c) {
    text += static_cast<char>(c);
    expected += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  EXPECT_EQ(lower_case_with_offsets(text).lower.view(), expected);
}

// Lower-casing goes character by character, so a text made of one piece repeated maps like the
// piece. Repeats exercise characters lowered from memory and copies that grow (U+0130) or shrink
// (the Kelvin sign) while long.
TEST(LowerCaseWithOffsets, RepeatedPieceMapsLikeThePiece) {
  const std::string pieces[] = {
      "A\u00DC\u212A\xFF\u0130Yz",
      "\u00C4rger \u03A3\u039F\u03A6\u039F\u03A3 \u03C2 \u00E9t\u00E9 \u0418\u044F ",
      "\u0130\u0130\u023A",
      // Chinese and Greek Extended keep their length; Ohm and sharp-s capitals shrink.
      "\u65E5\u672C \u1F08\u1F00 \u2126\u1E9E\xE2\x82 \U0001F600\U00010400"};
  constexpr std::size_t kRepeats = 60;
  for (const std::string& piece : pieces) {
    SCOPED_TRACE(piece);
    const LowerCasedText one = lower_case_with_offsets(piece);
    std::string text;
    for (std::size_t k = 0; k < kRepeats; ++k) text += piece;
    const LowerCasedText many = lower_case_with_offsets(text);
    const std::size_t copy_size = one.lower.size();
    ASSERT_EQ(many.lower.size(), kRepeats * copy_size);
    for (std::size_t i = 0; i < many.lower.size(); ++i) {
      const std::size_t shift = i / copy_size * piece.size();
      const std::size_t j = i % copy_size;
      ASSERT_EQ(many.lower[i], one.lower[j]) << "byte " << i;
      ASSERT_EQ(many.char_start(i), shift + one.char_start(j)) << "byte " << i;
      ASSERT_EQ(many.char_end(i), shift + one.char_end(j)) << "byte " << i;
    }
  }
}

// The plain reading: each text character in turn, lowered on its own (the final sigma spelt as
// the plain one), each byte written noting the character it came from.
TEST(LowerCaseWithOffsets, AgreesWithLoweringEachCharacterOnRandomTexts) {
  const std::string_view pieces[] = {
      "a",      "Z",          " ",          "\u00C4", "\u00E9", "\u03A3",   "\u03C2",
      "\u0418", "\u0130",     "\u023A",     "\u212A", "\u2126", "\u1E9E",   "\u1F08",
      "\u65E5", "\U0001F600", "\U00010400", "\xFF",   "\x80",   "\xE2\x82", "\xC3"};
  std::uint64_t state = 11;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int n = 0; n < 40; ++n) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      text += pieces[(state >> 33) % std::size(pieces)];
    }
    std::string lower;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> ends;
    for (std::size_t pos = 0; pos < text.size();) {
      const auto decoded = unicode::decode_at(text, pos);
      SecretString mapped;
      if (!decoded.valid) {
        mapped.push_back(text[pos]);
      } else {
        unicode::append_lower(decoded.code_point == U'\u03C2' ? U'\u03C3' : decoded.code_point,
                              mapped);
      }
      lower += mapped.view();
      starts.insert(starts.end(), mapped.size(), static_cast<std::uint32_t>(pos));
      ends.insert(ends.end(), mapped.size(), static_cast<std::uint32_t>(pos + decoded.length));
      pos += decoded.length;
    }
    const LowerCasedText lowered = lower_case_with_offsets(text);
    ASSERT_EQ(lowered.lower.view(), lower) << "round " << round;
    for (std::size_t i = 0; i < lower.size(); ++i) {
      ASSERT_EQ(lowered.char_start(i), starts[i]) << "round " << round << ", byte " << i;
      ASSERT_EQ(lowered.char_end(i), ends[i]) << "round " << round << ", byte " << i;
    }
  }
}

// Texts over two letters hold occurrences and near misses everywhere, close together and far
// apart; each search must give what a fresh general search gives.
TEST(RepeatedSearch, FindsWhatAGeneralSearchFinds) {
  std::uint64_t state = 5;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  for (int round = 0; round < 500; ++round) {
    std::string needle;
    for (std::uint64_t n = 1 + next(6); n > 0; --n) needle += "ab"[next(2)];
    std::string text;
    for (std::uint64_t n = next(400); n > 0; --n) {
      text += next(8) == 0 ? needle : std::string(1, "abx"[next(round % 2 == 0 ? 2 : 3)]);
    }
    const RepeatedSearch search(text, needle);
    for (std::size_t from = 0; from <= text.size() + 1; ++from) {
      ASSERT_EQ(search.next(from), find_bytes(text, needle, from))
          << "round " << round << ", from " << from;
    }
  }
}

TEST(HasWordBoundaryTerm, Table) {
  struct BoundaryCase {
    const char* name;
    std::string text;
    bool found;
  };
  const BoundaryCase cases[] = {
      {"inside_longer_word", "diagnosed", false},
      {"sentence", "the diagnose.", true},
      {"alone", "diagnose", true},
      {"second_occurrence", "prediagnose, diagnose", true},
      {"no_case_folding", "Diagnose", false},
      {"empty_text", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_word_boundary_term(c.text, "diagnose"), c.found);
  }
}

std::vector<std::string> patterns_of(std::string_view secret) {
  std::vector<std::string> result;
  for (const auto& p : secret_obfuscation_patterns(secret)) result.emplace_back(p.view());
  return result;
}

TEST(SecretObfuscationPatterns, Table) {
  struct PatternCase {
    const char* name;
    std::string secret;
    std::vector<std::string> expected;
  };
  const PatternCase cases[] = {
      {"seven_bytes", "abcdefg", {}},
      {"seven_bytes_after_trimming", " \t\u3000abcdefg\n", {}},
      {"eight_letters", "abcdefgh", {"YWJjZGVmZ2", "FiY2RlZmdo", "hYmNkZWZna"}},
      {"trimmed_before_encoding", "  abcdefgh\n", {"YWJjZGVmZ2", "FiY2RlZmdo", "hYmNkZWZna"}},
      {"both_alphabets_and_percent_form",
       "pass???word",
       {"cGFzcz8/P3dvcm", "Bhc3M/Pz93b3Jk", "wYXNzPz8/d29yZ", "cGFzcz8_P3dvcm", "Bhc3M_Pz93b3Jk",
        "wYXNzPz8_d29yZ", "pass%3F%3F%3Fword"}},
      {"url_safe_duplicates_dropped_one_by_one",
       "gr\u00FCezi~ok",
       {"Z3LDvGV6aX5va", "dyw7xleml+b2", "ncsO8ZXppfm9r", "dyw7xleml-b2", "gr%C3%BCezi~ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(patterns_of(c.secret), c.expected);
  }
}

// Each fragment must show up in the encoding of any text that holds the secret at its alignment.
TEST(SecretObfuscationPatterns, FragmentsSurviveAnySurroundings) {
  const std::string secret = "pass???word";
  const auto patterns = patterns_of(secret);
  ASSERT_EQ(patterns.size(), 7u);
  for (std::size_t prefix = 0; prefix < 6; ++prefix) {
    for (std::size_t suffix = 0; suffix < 3; ++suffix) {
      const std::string text = std::string(prefix, '\xFF') + secret + std::string(suffix, '\x7F');
      for (const bool url_safe : {false, true}) {
        SCOPED_TRACE(testing::Message() << prefix << " " << suffix << " " << url_safe);
        const SecretString encoded = validators::encode_base64_nopad(text, url_safe);
        const std::string& fragment = patterns[(url_safe ? 3 : 0) + prefix % 3];
        EXPECT_NE(encoded.view().find(fragment), std::string_view::npos);
      }
    }
  }
}

}  // namespace
}  // namespace quivra_core
