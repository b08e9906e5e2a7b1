// Proves that real values do not outlive their use in freed memory: a checking allocator scans
// every buffer as it is freed for the planted values below. Values longer than 15 bytes are used
// where they must be on the heap (shorter strings live inside the string object).

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "checking_allocator.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/secret_string.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_core {
namespace {

using testing::arm_wipe_check;
using testing::disarm_wipe_check;
using vault::SessionVault;

constexpr std::string_view kKnownSecret = "Quokka-Ferment-Lantern-4477";

// Distinctive parts of every planted value, as written and as the engine lower-cases them.
constexpr std::string_view kMarkers[] = {
    "Beispielhofer", "beispielhofer",  "Annemarie",   "annemarie",       "2011 6238 5295",
    "1234.5678.97",  "0566 5566 5556", "zuerichberg", "Ferment-Lantern", "ferment-lantern",
};

constexpr std::string_view kLetter =
    "Sehr geehrte Frau Beispielhofer\n\nIm Auftrag von Dr. Annemarie Beispielhofer "
    "(annemarie.beispielhofer@kanzlei-zuerichberg.ch, AHV 756.1234.5678.97) überweisen wir "
    "CHF 1'250'000.50 am 31.12.2024 auf CH93 0076 2011 6238 5295 7. Kreditkarte "
    "4000 0566 5566 5556, Passwort Quokka-Ferment-Lantern-4477, Art. 5 lit. c DSG.\n";

// Keeps the counts of one test apart from the others and from the test framework's own work.
class WipeTest : public ::testing::Test {
 protected:
  void SetUp() override { arm_wipe_check(kMarkers, std::size(kMarkers)); }
  void TearDown() override { (void)disarm_wipe_check(); }

  static std::size_t hits() { return testing::wipe_check_hits(); }

  // The caller owns the configuration; its secret must be wiped like any other copy.
  static void wipe_config(EngineConfig& config) {
    for (auto& secret : config.known_secrets) zeroize_string(secret);
  }
};

TEST_F(WipeTest, CheckerSeesAnUnwipedBufferAndNotAWipedOne) {
  { std::string plain(kLetter); }
  EXPECT_EQ(hits(), 1u) << "the checking allocator is not in effect";
  { SecretString wiped(kLetter); }
  EXPECT_EQ(hits(), 1u);
}

TEST_F(WipeTest, ScrubRehydrateAndShredLeaveNoRealValueInFreedMemory) {
  SessionVault vault;
  {
    EngineConfig config = EngineConfig::defaults();
    config.known_secrets.emplace_back(kKnownSecret);
    const SecretString input(kLetter);
    {
      const SanitizeOutcome outcome = sanitize(input.view(), config, vault);
      ASSERT_FALSE(outcome.blocked);
      // The person, e-mail, AHV, IBAN, card and secret are in the vault now, so the checks
      // below have real values to look for.
      ASSERT_GE(vault.len(), 6u);
      // A reply that repeats every placeholder, once in plain text and once inside a link.
      SecretString reply(outcome.sanitized_text.view());
      for (const auto& span : outcome.spans) {
        reply.append(" [x](https://h/?q=");
        reply.append(span.placeholder);
        reply.append(") ");
        reply.append(span.placeholder);
      }
      const auto back = vault.rehydrate_with_linkctx(reply.view());
      EXPECT_FALSE(back.refused_shredded);
      const auto refused = vault.rehydrate_with_linkctx(reply.view(), 8);
      EXPECT_TRUE(refused.output_limit_exceeded);
      // A second scrub records the same values again, this time with the sensitive-record check,
      // which folds the whole text into two more copies.
      config.mode = 2;
      const SanitizeOutcome again = sanitize(input.view(), config, vault);
      EXPECT_FALSE(again.blocked);
    }
    EXPECT_EQ(hits(), 0u) << "a released outcome or engine temporary held a real value";
    wipe_config(config);
  }
  vault.crypto_shred();
  EXPECT_EQ(hits(), 0u) << "crypto_shred freed a real value unwiped";
  testing::check_live_region(&vault, sizeof(vault));
  EXPECT_EQ(hits(), 0u) << "the shredded vault object still holds a real value";
}

TEST_F(WipeTest, BlockedScrubLeavesNoRealValueInFreedMemory) {
  SessionVault vault;
  EngineConfig config = EngineConfig::defaults();
  config.mode = 2;
  {
    const SecretString input(
        "Strafverfahren gegen Dr. Annemarie Beispielhofer, CH93 0076 2011 6238 5295 7");
    const SanitizeOutcome outcome = sanitize(input.view(), config, vault);
  }
  {
    vault.crypto_shred();
    const SecretString input(kLetter);
    const SanitizeOutcome refused = sanitize(input.view(), config, vault);
    EXPECT_TRUE(refused.blocked);
    const auto back = vault.rehydrate_with_linkctx(input.view());
    EXPECT_TRUE(back.refused_shredded);
  }
  EXPECT_EQ(hits(), 0u);
}

// The vault's own buffers: values, variants (a longer form replaces the real value) and
// canonical keys, through recording, refusal after the shred, and destruction.
TEST_F(WipeTest, VaultWipesValuesVariantsAndKeys) {
  const vault::ReservedTokens reserved;
  {
    SessionVault vault;
    const SecretString key("PERSON::annemarie::beispielhofer");
    const SecretString short_form("Frau Beispielhofer");
    const SecretString long_form("Dr. Annemarie Beispielhofer");
    const SecretString iban_key("IBAN::ch93 0076 2011 6238 5295 7");
    const SecretString iban("CH93 0076 2011 6238 5295 7");
    for (const auto* value : {&short_form, &long_form, &short_form}) {
      ASSERT_TRUE(vault.allocate_or_record(key.view(), "PERSON", value->view(), "L4", "v", reserved)
                      .has_value());
    }
    ASSERT_TRUE(vault.allocate_or_record(iban_key.view(), "IBAN", iban.view(), "L2", "v", reserved)
                    .has_value());
    ASSERT_EQ(vault.len(), 2u);
    const SecretString reply("[PERSON_1] zahlt auf [IBAN_1], siehe <a href='[IBAN_1]'>");
    { const auto back = vault.rehydrate_with_linkctx(reply.view()); }
    vault.crypto_shred();
    EXPECT_FALSE(
        vault.allocate_or_record(key.view(), "PERSON", long_form.view(), "L4", "v", reserved)
            .has_value());
  }
  {
    // A live vault that is simply destroyed shreds itself.
    SessionVault vault;
    const SecretString key("PERSON::annemarie::beispielhofer");
    const SecretString value("Dr. Annemarie Beispielhofer");
    ASSERT_TRUE(vault.allocate_or_record(key.view(), "PERSON", value.view(), "L4", "v", reserved)
                    .has_value());
  }
  EXPECT_EQ(hits(), 0u);
}

}  // namespace
}  // namespace quivra_core
