#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"
#include "scrub_test_support.hpp"

namespace quivra_core {
namespace {

using testing::SpanRow;

// A letter scrubbed into a fresh vault, then an assistant's reply to it rehydrated.
struct RoundTripCase {
  const char* name;
  std::vector<std::string> gazetteer_terms;
  std::string letter;
  std::string scrubbed;
  // Compared on placeholder and kind.
  std::vector<SpanRow> spans;
  // Entries the vault holds afterwards; generalised findings never reach it.
  std::size_t vault_entries;
  std::string reply;
  std::string rehydrated;
  std::uint64_t restored;
  std::uint64_t withheld;
};

TEST(EndToEnd, ScrubThenRehydrate) {
  const RoundTripCase cases[] = {
      {"german_letter_with_titled_person_and_salutation",
       {"Muster Treuhand AG"},
       "Betreff: Zahlung\n\nDr. med. Anna Beispiel (AHV 756.1234.5678.97) bittet die Muster "
       "Treuhand AG (UID CHE-123.456.788), CHF 1'250'000.50 bis 31.03.2025 auf CH93 0076 2011 "
       "6238 5295 7 zu \u00FCberweisen. Frau Beispiel erreichen Sie unter "
       "anna.beispiel@example.ch oder +41 44 123 45 67.\n",
       "Betreff: Zahlung\n\n[PERSON_1] (AHV [AHV_1]) bittet die [ORG_1] (UID [UID_1]), "
       "[BETRAG: 1\u201310 Mio.] bis [DATUM: Q1 2025] auf [IBAN_1] zu \u00FCberweisen. "
       "[PERSON_1] erreichen Sie unter [EMAIL_1] oder [PHONE_1].\n",
       {{"[PERSON_1]", "PERSON"},
        {"[AHV_1]", "AHV"},
        {"[ORG_1]", "ORG"},
        {"[UID_1]", "UID"},
        {"[BETRAG: 1\u201310 Mio.]", "GENERAL_AMOUNT"},
        {"[DATUM: Q1 2025]", "GENERAL_DATE"},
        {"[IBAN_1]", "IBAN"},
        {"[PERSON_1]", "PERSON"},
        {"[EMAIL_1]", "EMAIL"},
        {"[PHONE_1]", "PHONE"}},
       7,
       "Guten Tag [PERSON_1]\n\nDie Zahlung an [ORG_1] (UID [UID_1]) auf [IBAN_1] ist "
       "vorbereitet, [BETRAG: 1\u201310 Mio.]. Kontakt: [EMAIL_1], [PHONE_1]. "
       "[Dossier](https://crm.example/kunde?ahv=[AHV_1])\n",
       "Guten Tag Dr. med. Anna Beispiel\n\nDie Zahlung an Muster Treuhand AG (UID "
       "CHE-123.456.788) auf CH93 0076 2011 6238 5295 7 ist vorbereitet, [BETRAG: 1\u201310 "
       "Mio.]. Kontakt: anna.beispiel@example.ch, +41 44 123 45 67. "
       "[Dossier](https://crm.example/kunde?ahv=[AHV_1])\n",
       6,
       1},
      {"english_mail_with_particle_and_iso_date",
       {"Beispiel Holding"},
       "From: hans.muster@example.org\nProf. Dr. Hans von Muster confirms that Beispiel "
       "Holding paid EUR 250'000 on 2024-11-05 to GB82 WEST 1234 5698 7654 32. Mr. Muster "
       "can be reached at 0041 79 765 43 21.\n",
       "From: [EMAIL_1]\n[PERSON_1] confirms that [ORG_1] paid [BETRAG: 100k\u2013500k] on "
       "[DATUM: Q4 2024] to [IBAN_1]. [PERSON_1] can be reached at [PHONE_1].\n",
       {{"[EMAIL_1]", "EMAIL"},
        {"[PERSON_1]", "PERSON"},
        {"[ORG_1]", "ORG"},
        {"[BETRAG: 100k\u2013500k]", "GENERAL_AMOUNT"},
        {"[DATUM: Q4 2024]", "GENERAL_DATE"},
        {"[IBAN_1]", "IBAN"},
        {"[PERSON_1]", "PERSON"},
        {"[PHONE_1]", "PHONE"}},
       5,
       "Dear [PERSON_1], [ORG_1] confirmed the transfer to [IBAN_1]. Write to "
       "<a href=\"mailto:[EMAIL_1]\">the office</a> or call [PHONE_1].",
       "Dear Prof. Dr. Hans von Muster, Beispiel Holding confirmed the transfer to GB82 WEST "
       "1234 5698 7654 32. Write to <a href=\"mailto:[EMAIL_1]\">the office</a> or call 0041 "
       "79 765 43 21.",
       4,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vault::SessionVault session;
    EngineConfig config = EngineConfig::defaults();
    config.gazetteer_terms = c.gazetteer_terms;

    const SanitizeOutcome outcome = sanitize(c.letter, config, session);
    ASSERT_FALSE(outcome.blocked);
    EXPECT_EQ(outcome.sanitized_text.view(), c.scrubbed);
    EXPECT_EQ(testing::span_rows(outcome, testing::kPlaceholder | testing::kKind), c.spans);
    EXPECT_EQ(session.len(), c.vault_entries);

    const vault::RehydrateOutcome back = session.rehydrate_with_linkctx(c.reply);
    EXPECT_FALSE(back.refused_shredded);
    EXPECT_EQ(back.text.view(), c.rehydrated);
    EXPECT_EQ(back.restored, c.restored);
    EXPECT_EQ(back.withheld_in_links, c.withheld);
  }
}

TEST(EndToEnd, SalutationIsRecordedUnderTheTitledPerson) {
  vault::SessionVault session;
  const SanitizeOutcome outcome =
      sanitize("Dr. Anna Beispiel und Frau Beispiel", EngineConfig::defaults(), session);
  EXPECT_EQ(outcome.sanitized_text.view(), "[PERSON_1] und [PERSON_1]");
  ASSERT_EQ(session.entries().size(), 1U);
  const vault::VaultEntry& person = *session.entries().front();
  EXPECT_EQ(person.real_value.view(), "Dr. Anna Beispiel");
  ASSERT_EQ(person.variants.size(), 2U);
  EXPECT_EQ(person.variants[1].view(), "Frau Beispiel");
  EXPECT_EQ(person.validator, testing::kTitled);
}

}  // namespace
}  // namespace quivra_core
