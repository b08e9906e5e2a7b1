/*
 * Exercises SessionVault, which gives each canonical key a numbered placeholder per kind and keeps
 * every surface form seen under that key. Its contents end by crypto-shred or by a lifetime read
 * from a shared SimulatedClock. The fixture owns one vault and its clock. Its record helpers
 * flatten allocate_or_record's result into one string, so placeholders and error messages compare
 * alike.
 */
#include "quivra_core/vault.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quivra_core::vault {
namespace {

using namespace std::chrono_literals;

// The result of one allocation as one comparable text: the placeholder or the error message.
std::string outcome_text(const std::expected<std::string, std::string>& result) {
  return result ? *result : result.error();
}

class VaultTest : public ::testing::Test {
 protected:
  // Passes a fixed validator name and layer L2 unless told otherwise.
  std::string record(SessionVault& v, std::string_view key, std::string_view kind,
                     std::string_view value, const ReservedTokens& reserved = {},
                     std::string_view layer = "L2") {
    return outcome_text(v.allocate_or_record(key, kind, value, layer, "validator", reserved));
  }
  std::string record(std::string_view key, std::string_view kind, std::string_view value,
                     const ReservedTokens& reserved = {}, std::string_view layer = "L2") {
    return record(vault, key, kind, value, reserved, layer);
  }
  const VaultEntry& entry(std::string_view placeholder) {
    for (const VaultEntry* e : vault.entries()) {
      if (e->placeholder == placeholder) return *e;
    }
    // The failure is recorded but the test goes on, reading an empty static entry rather than a
    // dangling reference.
    ADD_FAILURE() << "no entry " << placeholder;
    static const VaultEntry missing;
    return missing;
  }
  // Copies the variants out of SecretString so they compare against plain std::string vectors.
  static std::vector<std::string> variants_of(const VaultEntry& e) {
    std::vector<std::string> out;
    for (const SecretString& v : e.variants) out.emplace_back(v.view());
    return out;
  }

  // The clock is shared with the vault, so advancing it here moves the vault's lifetime.
  std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>();
  SessionVault vault{clock};
};

// Numbering is separate per kind and starts at 1. An entry keeps the kind named when its key was
// first seen.
TEST_F(VaultTest, NumbersPerKindAndReusesKnownKeys) {
  EXPECT_EQ(record("IBAN::ch1", "IBAN", "CH1"), "[IBAN_1]");
  EXPECT_EQ(record("IBAN::ch2", "IBAN", "CH2"), "[IBAN_2]");
  EXPECT_EQ(record("PERSON::a", "PERSON", "A"), "[PERSON_1]");
  // A known key keeps its placeholder whatever kind the caller names now.
  EXPECT_EQ(record("IBAN::ch1", "OTHER", "CH1"), "[IBAN_1]");
  EXPECT_EQ(entry("[IBAN_1]").hits, 2u);
  EXPECT_EQ(entry("[IBAN_1]").kind, "IBAN");
  EXPECT_EQ(record("OTHER::x", "OTHER", "X"), "[OTHER_1]");
  EXPECT_EQ(vault.len(), 4u);
}

// Reserving PERSON_1 makes the first person PERSON_2. The next unreserved call moves on to
// PERSON_3, and with 4 and 5 reserved the third gets PERSON_6.
TEST_F(VaultTest, ReservedNumbersAreSkippedForGood) {
  EXPECT_EQ(record("PERSON::a", "PERSON", "A", {"[PERSON_1]", "[IBAN_2]"}), "[PERSON_2]");
  EXPECT_EQ(record("PERSON::b", "PERSON", "B"), "[PERSON_3]");
  EXPECT_EQ(record("PERSON::c", "PERSON", "C", {"[PERSON_4]", "[PERSON_5]"}), "[PERSON_6]");
  // A reserved token of another kind does not move this kind's counter.
  EXPECT_EQ(record("IBAN::a", "IBAN", "A"), "[IBAN_1]");
}

// Each distinct spelling is kept once, case-sensitively, in first-seen order. The real value
// becomes the longest form, and a later form of equal length does not replace it. Hits count every
// call, while layer stays as first recorded.
TEST_F(VaultTest, KeepsVariantsHitsAndLongestForm) {
  ASSERT_EQ(record("PERSON::k", "PERSON", "Muster", {}, "L4"), "[PERSON_1]");
  record("PERSON::k", "PERSON", "Dr. Anna Muster", {}, "L9");
  record("PERSON::k", "PERSON", "Muster");
  record("PERSON::k", "PERSON", "Dr. Anna MUSTER");
  record("PERSON::k", "PERSON", "muster");
  const VaultEntry& e = entry("[PERSON_1]");
  EXPECT_EQ(e.real_value.view(), "Dr. Anna Muster");
  EXPECT_EQ(variants_of(e),
            (std::vector<std::string>{"Muster", "Dr. Anna Muster", "Dr. Anna MUSTER", "muster"}));
  EXPECT_EQ(e.hits, 5u);
  EXPECT_EQ(e.layer, "L4");
  EXPECT_EQ(e.validator, "validator");
  EXPECT_EQ(vault.len(), 1u);
}

// Once kind X holds 10,000 placeholders, new X keys get the cap message. A known X key and a new
// kind still answer, which makes len 10,001.
TEST_F(VaultTest, SafetyCapStopsNewValuesButKnownKeysStillAnswer) {
  for (int i = 1; i <= 10'000; ++i) {
    const std::string key = "X::" + std::to_string(i);
    ASSERT_EQ(record(key, "X", key), "[X_" + std::to_string(i) + "]");
  }
  EXPECT_EQ(record("X::new", "X", "new"), kSafetyCapMessage);
  EXPECT_EQ(record("X::other", "X", "other"), kSafetyCapMessage);
  EXPECT_EQ(record("X::1", "X", "X::1"), "[X_1]");
  EXPECT_EQ(record("Y::1", "Y", "y"), "[Y_1]");
  EXPECT_EQ(vault.len(), 10'001u);
}

// Skipped numbers count toward the cap: with 1 to 9,999 reserved, the first key takes X_10000 and
// the next is refused.
TEST_F(VaultTest, SafetyCapCountsSkippedNumbers) {
  ReservedTokens reserved;
  for (int i = 1; i <= 9'999; ++i) reserved.insert("[X_" + std::to_string(i) + "]");
  EXPECT_EQ(record("X::a", "X", "a", reserved), "[X_10000]");
  EXPECT_EQ(record("X::b", "X", "b"), kSafetyCapMessage);
}

// Order is bytewise on the placeholder text, not numeric. PERSON_10, reached by skipping reserved
// 3 to 9, sorts before PERSON_2 because '1' is below '2'.
TEST_F(VaultTest, EntriesComeInByteOrderOfPlaceholders) {
  record("PERSON::a", "PERSON", "a", {"[PERSON_1]"});
  record("IBAN::a", "IBAN", "a");
  ReservedTokens reserved;
  for (int i = 3; i <= 9; ++i) reserved.insert("[PERSON_" + std::to_string(i) + "]");
  record("PERSON::b", "PERSON", "b", reserved);
  std::vector<std::string> listed;
  for (const VaultEntry* e : vault.entries()) listed.push_back(e->placeholder);
  EXPECT_EQ(listed, (std::vector<std::string>{"[IBAN_1]", "[PERSON_10]", "[PERSON_2]"}));
}

// Every operation in every state, and the state the vault is in afterwards.
TEST_F(VaultTest, StateTable) {
  enum State { kLive, kExpired, kShredded };
  struct Row {
    const char* operation;
    std::function<std::string(SessionVault&)> run;
    std::array<std::string, 3> expected;  // live, expired, shredded
  };
  const std::string shredded_error(kShreddedMessage);
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  // After expiry the vault reads as shredded and empty, yet is_expired and expire_ttl_if_needed
  // still report it as expired. allocate_or_record, rehydrate_with_linkctx and check_ttl_and_shred
  // shred an expired vault as they run. A shred before expiry does not make is_expired true.
  const std::vector<Row> rows = {
      {"is_shredded",
       [&](SessionVault& v) { return flag(v.is_shredded()); },
       {"false live", "true expired", "true shredded"}},
      {"len",
       [](SessionVault& v) { return std::to_string(v.len()); },
       {"1 live", "0 expired", "0 shredded"}},
      {"is_empty",
       [&](SessionVault& v) { return flag(v.is_empty()); },
       {"false live", "true expired", "true shredded"}},
      {"entries",
       [](SessionVault& v) { return std::to_string(v.entries().size()); },
       {"1 live", "0 expired", "0 shredded"}},
      {"check_ttl_and_shred",
       [&](SessionVault& v) { return flag(v.check_ttl_and_shred()); },
       {"false live", "true shredded", "true shredded"}},
      {"expire_ttl_if_needed",
       [&](SessionVault& v) { return flag(v.expire_ttl_if_needed()); },
       {"false live", "true shredded", "false shredded"}},
      {"is_expired",
       [&](SessionVault& v) { return flag(v.is_expired()); },
       {"false live", "true expired", "false shredded"}},
      {"allocate_or_record known key",
       [this](SessionVault& v) { return record(v, "PERSON::anna", "PERSON", "Anna"); },
       {"[PERSON_1] live", shredded_error + " shredded", shredded_error + " shredded"}},
      {"allocate_or_record new key",
       [this](SessionVault& v) { return record(v, "PERSON::ben", "PERSON", "Ben"); },
       {"[PERSON_2] live", shredded_error + " shredded", shredded_error + " shredded"}},
      {"rehydrate_with_linkctx",
       [&](SessionVault& v) {
         const RehydrateOutcome r = v.rehydrate_with_linkctx("[PERSON_1]");
         return std::string(r.text.view()) + (r.refused_shredded ? " refused" : "");
       },
       {"Anna live", "[PERSON_1] refused shredded", "[PERSON_1] refused shredded"}},
      {"crypto_shred",
       [](SessionVault& v) {
         v.crypto_shred();
         return std::string("done");
       },
       {"done shredded", "done shredded", "done shredded"}},
  };
  for (const Row& row : rows) {
    for (const State state : {kLive, kExpired, kShredded}) {
      SCOPED_TRACE(std::string(row.operation) + " in state " + std::to_string(state));
      auto state_clock = std::make_shared<SimulatedClock>();
      SessionVault v(state_clock);
      ASSERT_EQ(record(v, "PERSON::anna", "PERSON", "Anna"), "[PERSON_1]");
      if (state == kExpired) state_clock->advance(kVaultTtl);
      if (state == kShredded) v.crypto_shred();
      std::string result = row.run(v);
      // expire_ttl_if_needed tells an expired vault from a shredded one; run it last.
      result += v.expire_ttl_if_needed() ? " expired" : v.is_shredded() ? " shredded" : " live";
      EXPECT_EQ(result, row.expected[state]);
    }
  }
}

// At one nanosecond before kVaultTtl the vault is live. At exactly kVaultTtl it reads as shredded,
// expire_ttl_if_needed reports true once and then false, and check_ttl_and_shred keeps reporting
// true.
TEST_F(VaultTest, LifetimeEndsAtExactly1800Seconds) {
  ASSERT_EQ(record("PERSON::anna", "PERSON", "Anna"), "[PERSON_1]");
  clock->advance(kVaultTtl - 1ns);
  EXPECT_FALSE(vault.is_shredded());
  EXPECT_EQ(vault.len(), 1u);
  EXPECT_FALSE(vault.expire_ttl_if_needed());
  clock->advance(1ns);
  EXPECT_TRUE(vault.is_shredded());
  EXPECT_EQ(vault.len(), 0u);
  EXPECT_TRUE(vault.entries().empty());
  EXPECT_TRUE(vault.expire_ttl_if_needed());
  EXPECT_FALSE(vault.expire_ttl_if_needed());
  EXPECT_TRUE(vault.check_ttl_and_shred());
  EXPECT_TRUE(vault.check_ttl_and_shred());
}

// A vault shredded early still tells when its lifetime would have ended: that is when the
// application puts a fresh one in its place.
TEST_F(VaultTest, AShreddedVaultsLifetimeStillEndsAt1800Seconds) {
  // A vault shredded at 600 s is still not expired one nanosecond short of kVaultTtl in total, so
  // its lifetime counts from construction.
  clock->advance(600s);
  vault.crypto_shred();
  clock->advance(kVaultTtl - 600s - 1ns);
  EXPECT_FALSE(vault.is_expired());
  clock->advance(1ns);
  EXPECT_TRUE(vault.is_expired());
}

TEST_F(VaultTest, CryptoShredForgetsEverythingForGood) {
  record("PERSON::anna", "PERSON", "Dr. Anna Muster-Beispiel, Zürich");
  record("PERSON::anna", "PERSON", "Anna");
  record("IBAN::ch93", "IBAN", "CH93 0076 2011 6238 5295 7");
  vault.crypto_shred();
  // A second shred is allowed and changes nothing.
  vault.crypto_shred();
  EXPECT_TRUE(vault.is_shredded());
  EXPECT_EQ(vault.len(), 0u);
  EXPECT_EQ(record("PERSON::anna", "PERSON", "Anna"), kShreddedMessage);
  // Once shredded, a placeholder comes back as itself instead of its value.
  EXPECT_EQ(vault.rehydrate_with_linkctx("[PERSON_1]").text.view(), "[PERSON_1]");
  EXPECT_TRUE(vault.check_ttl_and_shred());
}

TEST_F(VaultTest, MovingCarriesContentsAndLifetime) {
  ASSERT_EQ(record("PERSON::anna", "PERSON", "Anna"), "[PERSON_1]");
  // The source is left reading as shredded and refuses new records.
  SessionVault moved(std::move(vault));
  EXPECT_TRUE(vault.is_shredded());
  EXPECT_EQ(record(vault, "PERSON::anna", "PERSON", "Anna"), kShreddedMessage);
  EXPECT_EQ(record(moved, "PERSON::anna", "PERSON", "Anna"), "[PERSON_1]");

  clock->advance(100s);
  SessionVault target(clock);
  ASSERT_EQ(record(target, "PERSON::zoe", "PERSON", "Zoe"), "[PERSON_1]");
  // The target drops its own entry for Zoe and takes the source's entries and start time.
  target = std::move(moved);
  EXPECT_TRUE(moved.is_shredded());
  EXPECT_EQ(target.len(), 1u);
  EXPECT_EQ(target.rehydrate_with_linkctx("[PERSON_1]").text.view(), "Anna");
  // The overwritten contents are gone: the old key is new to the vault now.
  EXPECT_EQ(record(target, "PERSON::zoe", "PERSON", "Zoe"), "[PERSON_2]");
  // The lifetime came along with the contents.
  clock->advance(kVaultTtl - 100s);
  // The source started at 0 and the target at 100 s. The total is now kVaultTtl from the source's
  // start, so the target expires with 100 s of its own lifetime unused.
  EXPECT_TRUE(target.expire_ttl_if_needed());
}

// Thousands of keys over a small alphabet (many alike, many sharing a hash slot's neighbourhood)
// and keys that collect many surface forms, recorded in random order, repeats and all, then moved
// to another vault: every key must keep its placeholder and every form must be kept once, in the
// order first seen, as a plain map of the same sightings says.
TEST_F(VaultTest, ManyKeysAndFormsAgreeWithAPlainMap) {
  // A 64-bit linear congruential generator with a fixed seed, so every run draws the same
  // sequence; next reduces the high bits modulo bound.
  std::uint64_t state = 9;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  struct Expected {
    std::string placeholder;
    std::vector<std::string> forms;
  };
  std::map<std::string, Expected> plain;
  std::uint64_t people = 0;
  for (int n = 0; n < 20'000; ++n) {
    std::string key = "PERSON::";
    // Keys are one to three letters from a and b plus a number below 400: at most 5,600 distinct
    // keys over 20,000 draws, so repeats are common.
    for (std::uint64_t length = 1 + next(3); length > 0; --length) key += "ab"[next(2)];
    key += std::to_string(next(400));
    // substr(8) drops the PERSON:: prefix. About one draw in eight takes the suffix from 40 values
    // instead of 3, so some keys gather many forms. The inner next(8) also advances the generator.
    const std::string form = key.substr(8) + "-" + std::to_string(next(next(8) == 0 ? 40 : 3));
    const std::string placeholder = record(key, "PERSON", form);
    Expected& expected = plain[key];
    // A key is numbered on first sighting, matching the vault's counter because nothing is
    // reserved.
    if (expected.placeholder.empty())
      expected.placeholder = "[PERSON_" + std::to_string(++people) + "]";
    if (std::find(expected.forms.begin(), expected.forms.end(), form) == expected.forms.end()) {
      expected.forms.push_back(form);
    }
    ASSERT_EQ(placeholder, expected.placeholder) << key;
  }
  std::map<std::string, const std::vector<std::string>*> forms_by_placeholder;
  for (const auto& [key, expected] : plain)
    forms_by_placeholder[expected.placeholder] = &expected.forms;
  // Moving into a const vault checks that move construction carries every entry and its variants.
  const SessionVault moved(std::move(vault));
  ASSERT_EQ(moved.len(), plain.size());
  for (const VaultEntry* e : moved.entries()) {
    ASSERT_TRUE(forms_by_placeholder.contains(e->placeholder)) << e->placeholder;
    EXPECT_EQ(variants_of(*e), *forms_by_placeholder[e->placeholder]) << e->placeholder;
  }
}

}  // namespace
}  // namespace quivra_core::vault
