#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "quivra_core/clock.hpp"
#include "quivra_core/engine.hpp"
#include "scrub_test_support.hpp"

namespace quivra_core {
namespace {

using namespace std::chrono_literals;
using testing::external;
using testing::kAmount;
using testing::kLayer7;
using testing::kShredded;
using testing::kT2Person;
using testing::ScrubCase;
using testing::with_mode;
using testing::without_detectors;

// Moves 2.5 µs forward on every reading, so an outcome's elapsed time shows that the clock was
// read at both ends.
class SteppingClock final : public Clock {
 public:
  [[nodiscard]] std::chrono::nanoseconds monotonic_now() const override {
    return std::chrono::nanoseconds(now_.fetch_add(2500));
  }
  [[nodiscard]] std::chrono::system_clock::time_point wall_now() const override { return {}; }

 private:
  mutable std::atomic<std::int64_t> now_{0};
};

TEST(ScrubModes, ModeZeroReturnsTheRawInputEvenFromAShreddedVault) {
  const std::string input = "Anna\u200B  [PERSON_1] Art. 47 BankG Strafbefehl";
  for (const bool shredded : {false, true}) {
    SCOPED_TRACE(shredded ? "shredded" : "live");
    vault::SessionVault vault;
    if (shredded) vault.crypto_shred();
    const ExternalSpan person = external("PERSON", 0, 4);
    const SanitizeOutcome outcome =
        sanitize_with_external_spans(input, with_mode(0), vault, {&person, 1});
    testing::expect_outcome(outcome, {"mode0", input, {}, {}, input, {}, {}, std::nullopt, 0});
    EXPECT_EQ(vault.len(), 0u);
  }
}

TEST(ScrubModes, ShreddedVaultBlocksBeforeNormalising) {
  vault::SessionVault vault;
  vault.crypto_shred();
  const ExternalSpan person = external("PERSON", 0, 4);
  for (const int mode : {1, 2, 9}) {
    SCOPED_TRACE(mode);
    const SanitizeOutcome outcome = sanitize_with_external_spans(
        "Anna\u200B Art. 5 DSG", with_mode(static_cast<std::uint8_t>(mode)), vault, {&person, 1});
    testing::expect_outcome(outcome, {"shredded", "", {}, {}, "", {}, {}, kShredded, 0});
  }
}

TEST(ScrubModes, ExpiredVaultIsShreddedAndBlocks) {
  auto clock = std::make_shared<SimulatedClock>();
  vault::SessionVault vault(clock);
  const ExternalSpan person = external("PERSON", 0, 4);
  const std::span<const ExternalSpan> spans{&person, 1};

  clock->advance(1799s);
  SanitizeOutcome outcome = sanitize_with_external_spans("Anna", EngineConfig{}, vault, spans);
  EXPECT_FALSE(outcome.blocked);
  EXPECT_EQ(vault.len(), 1u);

  clock->advance(1s);
  outcome = sanitize_with_external_spans("Anna\u200B", EngineConfig{}, vault, spans);
  testing::expect_outcome(outcome, {"expired", "", {}, {}, "", {}, {}, kShredded, 0});
  // The scrub itself shredded the vault: there is nothing left to expire.
  EXPECT_FALSE(vault.expire_ttl_if_needed());
  EXPECT_TRUE(vault.check_ttl_and_shred());
}

// Ten minutes pass at every reading: the vault is made at 0, the scrub starts at 10 and checks the
// vault at 20 minutes, and the lifetime has ended when the findings are recorded.
class TenMinuteClock final : public Clock {
 public:
  [[nodiscard]] std::chrono::nanoseconds monotonic_now() const override {
    return std::chrono::minutes(10) * readings_.fetch_add(1);
  }
  [[nodiscard]] std::chrono::system_clock::time_point wall_now() const override { return {}; }

 private:
  mutable std::atomic<std::int64_t> readings_{0};
};

TEST(ScrubModes, LifetimeEndingWhileFindingsAreRecordedRefusesTheScrub) {
  struct Case {
    const char* name;
    std::string text;
    bool blocked;
  };
  const Case cases[] = {
      {"finding_for_the_vault", "Dr. Anna Beispiel, Art. 5 DSG", true},
      // A generalisation takes no placeholder, so the vault is never asked.
      {"generalisation_only", "am 31.12.2024", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault::SessionVault vault(std::make_shared<TenMinuteClock>());
    const SanitizeOutcome outcome = sanitize(c.text, EngineConfig{}, vault);
    EXPECT_EQ(outcome.blocked, c.blocked);
    if (c.blocked) {
      EXPECT_EQ(outcome.block_reason, kShredded);
      EXPECT_TRUE(outcome.sanitized_text.empty());
      EXPECT_TRUE(outcome.spans.empty());
      EXPECT_EQ(outcome.kept_statutes, std::vector<std::string>{"Art. 5 DSG"});
      EXPECT_EQ(vault.len(), 0u);
      EXPECT_FALSE(vault.expire_ttl_if_needed());
    }
  }
}

TEST(ScrubModes, ElapsedTimeIsMeasuredOnEveryExit) {
  const std::string text = "Anna Strafbefehl";
  struct Exit {
    const char* name;
    std::uint8_t mode;
    bool shred_first;
  };
  for (const Exit exit : {Exit{"raw", 0, false}, Exit{"shredded", 1, true},
                          Exit{"layer7", 2, false}, Exit{"scrubbed", 1, false}}) {
    SCOPED_TRACE(exit.name);
    vault::SessionVault vault(std::make_shared<SteppingClock>());
    if (exit.shred_first) vault.crypto_shred();
    const SanitizeOutcome outcome = sanitize(text, with_mode(exit.mode), vault);
    EXPECT_GE(outcome.elapsed_us, 2u);
  }
  // Two readings 2.5 µs apart give 2 whole microseconds, rounded down.
  vault::SessionVault vault(std::make_shared<SteppingClock>());
  EXPECT_EQ(sanitize(text, with_mode(0), vault).elapsed_us, 2u);
}

std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(ScrubModes, LayerSevenCheck) {
  const ScrubCase cases[] = {
      {"double_space_and_capitals_fold", "Der  STRAFBEFEHL", with_mode(2), {}, "", {}, {}, kLayer7},
      {"statute_with_double_space", "Art.  47 BankG", with_mode(2), {}, "", {}, {}, kLayer7},
      {"statute_across_a_line_break",
       "siehe Art.\n47 BankG",
       with_mode(2),
       {},
       "",
       {},
       {},
       kLayer7},
      {"invisible_count_is_reported",
       "Sozial\u200Bhilfe",
       with_mode(2),
       {},
       "",
       {},
       {},
       kLayer7,
       1},
      {"non_ascii_capitals_fold", "DOSSIER  MÉDICAL", with_mode(2), {}, "", {}, {}, kLayer7},
      {"no_break_space_folds", "secret\u00A0bancaire", with_mode(2), {}, "", {}, {}, kLayer7},
      {"next_line_between_words", "Art. 47\u0085BankG", with_mode(2), {}, "", {}, {}, kLayer7},
      {"line_separator_is_removed_before_the_check",
       "secret\u2028bancaire",
       with_mode(2),
       {},
       "secretbancaire",
       {},
       {},
       std::nullopt,
       1},
      {"ideographic_space_between_words",
       "dossier\u3000M\u00C9DICAL",
       with_mode(2),
       {},
       "",
       {},
       {},
       kLayer7},
      {"white_space_runs_in_a_long_line",
       "Gem\u00E4ss den Akten:\tART.  \t 321 \r\n\u0085 STGB, siehe Beilage",
       with_mode(2),
       {},
       "",
       {},
       {},
       kLayer7},
      {"white_space_at_both_ends",
       "\u0085\n\t Diagnose \u0085\r\n",
       with_mode(2),
       {},
       "",
       {},
       {},
       kLayer7},
      {"control_character_is_no_white_space",
       "secret\x01"
       "bancaire",
       with_mode(2),
       {},
       "secret\x01"
       "bancaire"},
      {"kelvin_sign_folds_to_k", "\u212Arankenakte", with_mode(2), {}, "", {}, {}, kLayer7},
      // Each U+0130 lengthens by a byte when lower-cased: the folded copy outgrows the text.
      {"lengthening_capitals_before_a_term",
       repeated("\u0130", 64) + " Sozialhilfe",
       with_mode(2),
       {},
       "",
       {},
       {},
       kLayer7},
      {"invalid_bytes_around_a_term", "\xFFStrafbefehl\xC3", with_mode(2), {}, "", {}, {}, kLayer7},
      {"invalid_bytes_are_word_edges",
       "\xC3"
       "Diagnose\xE2\x82",
       with_mode(2),
       {},
       "",
       {},
       {},
       kLayer7},
      {"invalid_byte_splits_a_term",
       "Straf\xFF"
       "befehl",
       with_mode(2),
       {},
       "Straf\xFF"
       "befehl"},
      {"capital_sigma_elsewhere_in_the_text",
       "\u039F\u0394\u039F\u03A3 5, Strafbefehl",
       with_mode(2),
       {},
       "",
       {},
       {},
       kLayer7},
      {"capital_sigma_apart_from_the_word",
       "\u03A3\u039F\u03A6\u0399\u0391 Diagnose",
       with_mode(2),
       {},
       "",
       {},
       {},
       kLayer7},
      {"capital_sigma_glued_to_the_word", "\u03A3Diagnose", with_mode(2), {}, "\u03A3Diagnose"},
      {"diagnosis_as_a_word", "Die Diagnose: gut", with_mode(2), {}, "", {}, {}, kLayer7},
      {"diagnosis_in_english", "final diagnosis.", with_mode(2), {}, "", {}, {}, kLayer7},
      {"diagnosed_is_not_the_word", "she diagnosed it", with_mode(2), {}, "she diagnosed it"},
      {"block_drops_statutes_and_spans",
       "Art. 5 DSG, Anna, Strafregister",
       with_mode(2),
       {external("PERSON", 12, 16)},
       "",
       {},
       {},
       kLayer7},
      {"runs_without_deterministic_detectors",
       "Anklageschrift",
       without_detectors(2),
       {},
       "",
       {},
       {},
       kLayer7},
      {"mode_one_does_not_check",
       "Der  STRAFBEFEHL, Art.  47 BankG",
       with_mode(1),
       {},
       "Der  STRAFBEFEHL, Art.  47 BankG"},
      {"mode_one_keeps_the_statute",
       "Art. 47 BankG",
       with_mode(1),
       {},
       "Art. 47 BankG",
       {},
       {"Art. 47 BankG"}},
      {"other_modes_behave_as_one", "Strafbefehl", with_mode(7), {}, "Strafbefehl"},
  };
  testing::run_cases(cases);
}

TEST(ScrubModes, WithoutDeterministicDetectorsOnlyExternalFindingsArePlaced) {
  const EngineConfig config = [] {
    EngineConfig c = without_detectors();
    c.known_secrets = {"hunter2hunter2"};
    c.gazetteer_terms = {"Acme"};
    return c;
  }();
  const ScrubCase cases[] = {
      {"nothing_found_on_its_own",
       "Acme hunter2hunter2 CH9300762011623852957\n-----BEGIN PRIVATE KEY-----\nAAAA\n"
       "-----END PRIVATE KEY-----",
       config,
       {},
       "Acme hunter2hunter2 CH9300762011623852957\n-----BEGIN PRIVATE KEY-----\nAAAA\n"
       "-----END PRIVATE KEY-----"},
      {"iban_only_where_an_external_finding_covers_it",
       "IBAN CH9300762011623852957",
       config,
       {external("IBAN", 5, 26)},
       "IBAN [IBAN_1]",
       {{"[IBAN_1]", "IBAN", "T2 · NER", kT2Person, 5, 26}}},
      {"external_finding_placed",
       "Acme and Anna",
       config,
       {external("PERSON", 9, 13)},
       "Acme and [PERSON_1]",
       {{"[PERSON_1]", "PERSON", "T2 · NER", kT2Person, 9, 13}}},
  };
  testing::run_cases(cases);
}

TEST(ScrubAssembly, VaultRefusalBlocksButKeepsStatutesAndInvisibleCount) {
  // Every number of the kind is taken by a token already in the text, so the counter passes its
  // cap on the first new value.
  std::string text = "Art. 8 ZGB\u200B Anna ";
  for (int i = 1; i <= 10000; ++i) text += "[PII_" + std::to_string(i) + "]";
  const ExternalSpan finding = external("NAME", 11, 15);
  vault::SessionVault vault;
  const SanitizeOutcome outcome =
      sanitize_with_external_spans(text, with_mode(1), vault, {&finding, 1});
  testing::expect_outcome(
      outcome,
      {"cap", "", {}, {}, "", {}, {"Art. 8 ZGB"}, "Placeholder allocator safety cap exceeded", 1});
  EXPECT_EQ(vault.len(), 0u);
}

TEST(ScrubAssembly, OffsetsReferToTheNormalisedText) {
  // The zero-width space is removed before the finding, the no-break space becomes a space.
  const ScrubCase cases[] = {
      {"invisible_before_finding",
       "Hi\u200B Anna\u00A0Muster!",
       with_mode(1),
       {external("PERSON", 3, 14)},
       "Hi [PERSON_1]!",
       {{"[PERSON_1]", "PERSON", "T2 · NER", kT2Person, 3, 14}},
       {},
       std::nullopt,
       1},
      {"finding_at_both_ends",
       "Anna and Beat",
       with_mode(1),
       {external("PERSON", 0, 4), external("PERSON", 9, 13)},
       "[PERSON_1] and [PERSON_2]",
       {{"[PERSON_1]", "PERSON", "T2 · NER", kT2Person, 0, 4},
        {"[PERSON_2]", "PERSON", "T2 · NER", kT2Person, 9, 13}}},
  };
  testing::run_cases(cases);
}

TEST(ScrubAssembly, GeneralisationTextIsWrittenWithoutTheVault) {
  const std::string text = "CHF 5000 an Anna";
  const ExternalSpan person = external("PERSON", 12, 16);
  vault::SessionVault vault;
  const SanitizeOutcome outcome =
      sanitize_with_external_spans(text, EngineConfig{}, vault, {&person, 1});
  testing::expect_outcome(outcome, {"generalised",
                                    text,
                                    {},
                                    {},
                                    "[BETRAG: <100k] an [PERSON_1]",
                                    {{"[BETRAG: <100k]", "GENERAL_AMOUNT", "L5", kAmount, 0, 8},
                                     {"[PERSON_1]", "PERSON", "T2 · NER", kT2Person, 12, 16}}});
  EXPECT_EQ(vault.len(), 1u);
}

}  // namespace
}  // namespace quivra_core
