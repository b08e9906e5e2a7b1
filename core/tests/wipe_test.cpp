// Proves that real values do not outlive their use in freed memory: every block the process frees
// is read for the planted values below, as written, lower-cased, without separators and in the
// encoded forms a known secret is looked for in (base64 at each alignment in both alphabets, the
// percent form). Values of 15 bytes or less are planted too: they live inside the string object,
// wherever that object lives.

#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "checking_allocator.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/secret_string.hpp"
#include "quivra_core/validators.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_core {
namespace {

using testing::arm_wipe_check;
using testing::disarm_wipe_check;
using vault::SessionVault;

constexpr std::string_view kKnownSecret = "Quokka-Ferment-Lantern-4477";
constexpr std::string_view kShortSecret = "Zq7!pW2xK";
constexpr std::string_view kOrganisation = "Z\u00FCrcher B\u00E4ckerei M\u00FCller AG";

// Every planted value whole, for its encoded forms.
constexpr std::string_view kValues[] = {
    "Annemarie Beispielhofer",
    "annemarie.beispielhofer@kanzlei-zuerichberg.ch",
    "756.1234.5678.97",
    "CH93 0076 2011 6238 5295 7",
    "4000 0566 5566 5556",
    kKnownSecret,
    kShortSecret,
    "Ida Quast",
    "ida@q.ch",
    kOrganisation,
};

// Distinctive parts of the planted values and of other user text the engine copies (the Greek
// words are only folded), as written and as the engine lower-cases or compacts them.
constexpr std::string_view kParts[] = {
    "Beispielhofer",
    "beispielhofer",
    "Annemarie",
    "annemarie",
    "zuerichberg",
    "1234.5678.97",
    "2011 6238 5295",
    "CH9300762011623852957",
    "ch9300762011623852957",
    "0566 5566 5556",
    "4000056655665556",
    "Ferment-Lantern",
    "ferment-lantern",
    "Zq7!pW2xK",
    "zq7!pw2xk",
    "Ida Quast",
    "ida quast",
    "ida::quast",
    "ida@q.ch",
    "B\u00E4ckerei M\u00FCller",
    "b\u00E4ckerei m\u00FCller",
    "B\u00C4CKEREI M\u00DCLLER",
    "\u03A3\u03A9\u039A\u03A1\u0391\u03A4\u039F\u03A5\u03A3",
    "\u03C3\u03C9\u03BA\u03C1\u03B1\u03C4\u03BF\u03C5\u03C3",
};

// The characters of `value`'s base64 form that every encoding of it at byte offset k (mod 3)
// contains, in one alphabet.
std::string base64_fragment(std::string_view value, std::size_t k, bool url_safe) {
  const std::string shifted = std::string(k, '\0') + std::string(value);
  const SecretString encoded = validators::encode_base64_nopad(shifted, url_safe);
  const std::size_t from = k == 0 ? 0 : k + 1;
  const std::size_t to = (8 * value.size() + 8 * k) / 6;
  return std::string(encoded.view().substr(from, to - from));
}

SecretString percent_form(std::string_view value) {
  SecretString out;
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : value) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

// The parts and every encoded form of every value. Made once and never freed, so the strings
// that hold them are not themselves found in freed memory.
const std::vector<std::string_view>& markers() {
  static const auto* const all = [] {
    auto* owned = new std::vector<std::string>();
    for (const std::string_view part : kParts) owned->emplace_back(part);
    for (const std::string_view value : kValues) {
      for (const bool url_safe : {false, true}) {
        for (std::size_t k = 0; k < 3; ++k) owned->push_back(base64_fragment(value, k, url_safe));
      }
      const SecretString percent = percent_form(value);
      if (percent.view() != value) owned->emplace_back(percent.view());
    }
    auto* views = new std::vector<std::string_view>(owned->begin(), owned->end());
    return views;
  }();
  return *all;
}

// The known secret hidden in every form the engine looks for, each among base64 text of its own.
SecretString encoded_secrets() {
  SecretString text;
  for (const bool url_safe : {false, true}) {
    for (std::size_t k = 0; k < 3; ++k) {
      SecretString plain(std::string_view("ab").substr(0, k));
      plain.append(kKnownSecret);
      plain.append("!");
      text.append(" token=");
      text.append(validators::encode_base64_nopad(plain.view(), url_safe).view());
      text.append(" ");
    }
  }
  text.append(" https://h/?p=");
  text.append(percent_form(kKnownSecret).view());
  text.append(" ");
  return text;
}

// A letter holding every planted value, invisible characters (so the scrub makes a normalised
// copy), Greek capitals with a capital sigma and the known secret in its encoded forms.
SecretString letter() {
  SecretString text(
      "Sehr geehrte Frau Beispielhofer\u200B\n\nIm Auftrag von Dr. Annemarie Beispielhofer "
      "(annemarie.beispielhofer@kanzlei-zuerichberg.ch, AHV 756.1234.5678.97) \u00FCberweisen wir "
      "CHF 1'250'000.50 am 31.12.2024 auf CH93 0076 2011 6238 5295 7. Kreditkarte "
      "4000 0566 5566 5556, Passwort Quokka-Ferment-Lantern-4477, Art. 5 lit. c DSG. "
      "Kopie an Dr. Ida Quast, ida@q.ch, PIN Zq7!pW2xK, f\u00FCr die Z\u00DCRCHER B\u00C4CKEREI "
      "M\u00DCLLER AG, \u039F\u0394\u039F\u03A3 \u03A3\u03A9\u039A\u03A1\u0391\u03A4\u039F\u03A5"
      "\u03A3 12.\n");
  text.append(encoded_secrets().view());
  return text;
}

EngineConfig config_with_secrets(std::uint8_t mode) {
  EngineConfig config = EngineConfig::defaults();
  config.mode = mode;
  // Built in place: a temporary copied into the list would be freed unwiped.
  config.known_secrets.reserve(2);
  config.known_secrets.emplace_back(kKnownSecret);
  config.known_secrets.emplace_back(kShortSecret);
  config.gazetteer_terms.reserve(config.gazetteer_terms.size() + 1);
  config.gazetteer_terms.emplace_back(kOrganisation);
  return config;
}

// The caller owns the configuration; its secrets must be wiped like any other copy.
void wipe_config(EngineConfig& config) {
  for (auto& secret : config.known_secrets) zeroize_string(secret);
  for (auto& term : config.gazetteer_terms) zeroize_string(term);
}

// Keeps the counts of one test apart from the others and from the test framework's own work.
class WipeTest : public ::testing::Test {
 protected:
  void SetUp() override { arm_wipe_check(markers().data(), markers().size()); }
  void TearDown() override { (void)disarm_wipe_check(); }

  static std::size_t hits() { return testing::wipe_check_hits(); }
};

TEST_F(WipeTest, CheckerSeesEveryWayAnUnwipedBlockIsFreed) {
  const std::string_view value = "Annemarie Beispielhofer";
  const std::string encoded = base64_fragment(value, 2, true);
  std::size_t before = hits();
  { const std::string plain(value); }
  EXPECT_EQ(hits() - before, 1u) << "operator delete is not checked";
  before = hits();
  std::free(strndup(value.data(), value.size()));
  EXPECT_EQ(hits() - before, 1u) << "free from the C library is not checked";
  before = hits();
  {
    char* grown = static_cast<char*>(std::malloc(value.size()));
    memcpy(grown, value.data(), value.size());
    grown = static_cast<char*>(std::realloc(grown, std::size_t{1} << 20));
    // A plain memset before free is a dead store the optimiser may drop.
    explicit_bzero(grown, value.size());
    std::free(grown);
  }
  EXPECT_EQ(hits() - before, 1u) << "the block realloc leaves behind is not checked";
  before = hits();
  std::free(strndup(encoded.data(), encoded.size()));
  EXPECT_EQ(hits() - before, 1u) << "encoded forms are not looked for";
  before = hits();
  { const SecretString wiped(value); }
  EXPECT_EQ(hits(), before);
}

TEST_F(WipeTest, ScrubsRehydrationsAndVaultsLeaveNoRealValueInFreedMemory) {
  SessionVault vault;
  {
    EngineConfig config = config_with_secrets(1);
    const SecretString input = letter();
    {
      // An outside finding over the short person's name, as the tiers hand them over.
      const std::size_t at = strip_and_normalize_text(input.view()).text.view().find("Ida Quast");
      ASSERT_NE(at, std::string_view::npos);
      const ExternalSpan person{make_external_labels("PERSON", "T2 GLiNER2", "Person"), at, at + 9,
                                80};
      const SanitizeOutcome outcome =
          sanitize_with_external_spans(input.view(), config, vault, {&person, 1});
      ASSERT_FALSE(outcome.blocked);
      // The persons, e-mail addresses, AHV, IBAN, card, organisation and every form of the
      // secrets are in the vault now, so the checks below have real values to look for.
      ASSERT_GE(vault.len(), 10u);
      // A reply with invisible characters (rehydration normalises a copy), that repeats every
      // placeholder, once in plain text and once inside a link, next to the user's own words.
      SecretString reply("Antwort an Frau Beispielhofer\u200B: ");
      reply.append(outcome.sanitized_text.view());
      for (const auto& span : outcome.spans) {
        reply.append(" [x](https://h/?q=");
        reply.append(span.placeholder);
        reply.append(") ");
        reply.append(span.placeholder);
      }
      const auto back = vault.rehydrate_with_linkctx(reply.view());
      EXPECT_FALSE(back.refused_shredded);
      EXPECT_GT(back.restored, 10u);
      const auto refused = vault.rehydrate_with_linkctx(reply.view(), 8);
      EXPECT_TRUE(refused.output_limit_exceeded);
      // The sensitive-record check folds the whole text, capital sigma included.
      config.mode = 2;
      const SanitizeOutcome again = sanitize(input.view(), config, vault);
      EXPECT_FALSE(again.blocked);
    }
    EXPECT_EQ(hits(), 0u) << "a released outcome or engine temporary held a real value";
    wipe_config(config);
  }
  // A live vault replaced by another: the old contents are shredded on the way out.
  vault = SessionVault();
  EXPECT_EQ(hits(), 0u) << "a replaced vault freed a real value unwiped";
  testing::check_live_region(&vault, sizeof(vault));
  EXPECT_EQ(hits(), 0u) << "the vault object still holds a real value";
}

TEST_F(WipeTest, ScrubRefusedAtTheSafetyCapLeavesNoRealValueInFreedMemory) {
  SessionVault vault;
  {
    // More persons than one kind can number, the planted ones among them.
    SecretString text("Dr. Annemarie Beispielhofer, Dr. Ida Quast, ");
    for (int i = 0; i < 10'001; ++i) {
      text.append("Dr. Anna K");
      for (int n = i; n > 0; n /= 26) text.push_back(static_cast<char>('a' + n % 26));
      text.append("x, ");
    }
    const SanitizeOutcome outcome = sanitize(text.view(), EngineConfig::defaults(), vault);
    EXPECT_TRUE(outcome.blocked);
    EXPECT_EQ(outcome.block_reason, vault::kSafetyCapMessage);
  }
  EXPECT_EQ(hits(), 0u);
  vault.crypto_shred();
  EXPECT_EQ(hits(), 0u);
}

TEST_F(WipeTest, BlockedScrubLeavesNoRealValueInFreedMemory) {
  SessionVault vault;
  EngineConfig config = EngineConfig::defaults();
  config.mode = 2;
  {
    const SecretString input(
        "Strafverfahren gegen Dr. Annemarie Beispielhofer, CH93 0076 2011 6238 5295 7");
    const SanitizeOutcome outcome = sanitize(input.view(), config, vault);
    EXPECT_TRUE(outcome.blocked);
  }
  {
    vault.crypto_shred();
    const SecretString input = letter();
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
    const SecretString short_key("PERSON::ida::quast");
    const SecretString short_value("Ida Quast");
    for (const auto* value : {&short_form, &long_form, &short_form}) {
      ASSERT_TRUE(vault.allocate_or_record(key.view(), "PERSON", value->view(), "L4", "v", reserved)
                      .has_value());
    }
    ASSERT_TRUE(vault.allocate_or_record(iban_key.view(), "IBAN", iban.view(), "L2", "v", reserved)
                    .has_value());
    ASSERT_TRUE(
        vault
            .allocate_or_record(short_key.view(), "PERSON", short_value.view(), "L4", "v", reserved)
            .has_value());
    ASSERT_EQ(vault.len(), 3u);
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
