/*
 * Checks the JSON records the desktop state passes to the front end, and the text it renders for
 * the compliance receipt. Each record is converted through nlohmann::ordered_json, so the tests
 * compare key order as well as exact dumped text. SanitizeResponse is built after record_sanitize
 * has updated the counters. Vault listings, receipts and the clipboard, rehydration and
 * quick-paste records are each matched against fixed strings. Values are chosen to show full-width
 * 64-bit numbers and distinct counters, so a field read from the wrong place shows up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/test_support.hpp"
#include "state/clipboard_action_response.hpp"
#include "state/hud_context.hpp"
#include "state/inner_state.hpp"
#include "state/rehydrate_response.hpp"
#include "state/sanitize_response.hpp"

namespace quivra_desktop_lib::state {
namespace {

using quivra_core::SanitizeOutcome;
using quivra_core::SecretString;
using quivra_core::SimulatedClock;

// Collects an object's keys in stored order, which for ordered_json is insertion order, so key
// order can be compared as a list.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Builds an outcome with one PERSON span and fixed extras. The span runs from 3 to 13, the 10
// characters of [PERSON_1] after "Hi ". elapsed_us is 2^63 + 5 = 9223372036854775813, beyond the
// signed 64-bit range.
SanitizeOutcome outcome_with(bool blocked, std::optional<std::string> reason,
                             std::string_view text) {
  SanitizeOutcome outcome;
  outcome.blocked = blocked;
  outcome.block_reason = std::move(reason);
  outcome.sanitized_text = SecretString(text);
  // static so the span's pointer to these labels stays valid after the function returns.
  static constexpr quivra_core::FindingLabels kPerson{"PERSON", "L4", "coref"};
  outcome.spans.push_back({"[PERSON_1]", &kPerson, 3, 13});
  outcome.kept_statutes = {"Art. 321 StGB"};
  outcome.invisible_chars_stripped = 2;
  outcome.elapsed_us = (std::uint64_t{1} << 63) + 5;
  return outcome;
}

TEST(SanitizeResponse, MapsTheOutcomeWithTheStateAsItStands) {
  struct Row {
    const char* name;
    SanitizeOutcome outcome;
    std::string expected_head;
    ExposureCounters expected_counters;
  };
  // Expected counters after one scrub: the single span counts as scrubbed and as a person, and the
  // single kept statute as preserved. A blocked outcome adds one fail-closed block on top.
  ExposureCounters after_scrub;
  after_scrub.total_spans_scrubbed = 1;
  after_scrub.person_count = 1;
  after_scrub.statutes_preserved = 1;
  ExposureCounters after_block = after_scrub;
  after_block.fail_closed_blocks = 1;
  std::vector<Row> rows;
  rows.push_back({"an unblocked scrub has no reason",
                  outcome_with(false, std::nullopt, "Hi [PERSON_1]"),
                  R"({"blocked":false,"blockReason":null,"sanitizedText":"Hi [PERSON_1]",)"
                  R"("spans":[{"start":3,"end":13,"placeholder":"[PERSON_1]","kind":"PERSON",)"
                  R"("layer":"L4","validator":"coref"}],"keptStatutes":["Art. 321 StGB"],)"
                  R"("invisibleCharsStripped":2,"elapsedUs":9223372036854775813,)",
                  after_scrub});
  rows.push_back({"a blocked scrub shows its reason and no text",
                  outcome_with(true, "Layer-7 fail-closed", ""),
                  R"({"blocked":true,"blockReason":"Layer-7 fail-closed","sanitizedText":"",)"
                  R"("spans":[],"keptStatutes":["Art. 321 StGB"],)"
                  R"("invisibleCharsStripped":2,"elapsedUs":9223372036854775813,)",
                  after_block});
  // Even when the outcome still carries text, a blocked response writes an empty sanitizedText and
  // no spans.
  rows.push_back({"a blocked outcome that still carries text sends none of it",
                  outcome_with(true, "Layer-7 fail-closed", "Hi [PERSON_1]"),
                  R"({"blocked":true,"blockReason":"Layer-7 fail-closed","sanitizedText":"",)"
                  R"("spans":[],"keptStatutes":["Art. 321 StGB"],)"
                  R"("invisibleCharsStripped":2,"elapsedUs":9223372036854775813,)",
                  after_block});
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh state per row, holding one vault entry, so vaultSize reads 1 and counters start from
    // zero.
    InnerState state(std::make_shared<SimulatedClock>(), Environment::with({}));
    ASSERT_TRUE(state.vault.allocate_or_record("anna", "PERSON", "Anna", "L4", "coref", {}));
    // Counters are updated before mapping, and the response reports the state as it stands after
    // this call.
    state.record_sanitize(row.outcome, false);
    tiers::TierExecutionTrace trace;
    trace.total_elapsed_us = 77;

    // Moves the outcome and trace in; row.outcome is not read again.
    const SanitizeResponse response =
        map_sanitize_response(std::move(row.outcome), std::move(trace), state);

    const nlohmann::ordered_json written = response;
    const std::string text = written.dump();
    // Only the head up to elapsedUs is compared as text. The rest is checked through the key list
    // and single fields.
    EXPECT_EQ(text.substr(0, row.expected_head.size()), row.expected_head);
    EXPECT_EQ(keys_of(written),
              (std::vector<std::string>{"blocked", "blockReason", "sanitizedText", "spans",
                                        "keptStatutes", "invisibleCharsStripped", "elapsedUs",
                                        "vaultSize", "vaultShredded", "counters", "tierTrace"}));
    EXPECT_EQ(written["vaultSize"], 1);
    EXPECT_EQ(written["vaultShredded"], false);
    EXPECT_EQ(response.counters, row.expected_counters);
    EXPECT_EQ(written["tierTrace"]["totalElapsedUs"], 77);
    EXPECT_EQ(keys_of(written["counters"]),
              (std::vector<std::string>{"clipboardRuns", "totalSpansScrubbed", "failClosedBlocks",
                                        "ibanCount", "ahvCount", "uidCount", "secretCount",
                                        "cardCount", "personCount", "statutesPreserved",
                                        "linkctxWithheld", "autoRehydratedCount"}));
  }
}

// The same person is recorded twice and one email once, so counts per entry can be seen.
class VaultListing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(state_.vault.allocate_or_record("jörg", "PERSON", "Jörg", "L4", "coref", {}));
    ASSERT_TRUE(state_.vault.allocate_or_record("jörg", "PERSON", "Jörg", "L4", "coref", {}));
    ASSERT_TRUE(state_.vault.allocate_or_record("a@b.ch", "EMAIL", "a@b.ch", "L1", "rfc", {}));
  }

  std::shared_ptr<SimulatedClock> clock_ = std::make_shared<SimulatedClock>();
  InnerState state_{clock_, Environment::with({})};
};

// Entries are sorted by placeholder, so EMAIL comes before PERSON, and count is the number of
// recordings. The preview counts characters, so Jörg gives 4 although ö takes two bytes in UTF-8.
TEST_F(VaultListing, ListsLiveEntriesInPlaceholderOrderWithCharacterCounts) {
  const nlohmann::ordered_json written = state_.vault_metadata();
  EXPECT_EQ(written.dump(), R"([{"placeholder":"[EMAIL_1]","kind":"EMAIL","count":1,)"
                            R"j("maskedPreview":"Protected in volatile RAM (6 chars)"},)j"
                            R"({"placeholder":"[PERSON_1]","kind":"PERSON","count":2,)"
                            R"j("maskedPreview":"Protected in volatile RAM (4 chars)"}])j");
}

TEST_F(VaultListing, IsEmptyOnceTheVaultIsGone) {
  struct Row {
    const char* name;
    void (*end_vault)(InnerState&, SimulatedClock&);
    bool still_expirable;
  };
  // Rows end the vault in two ways, by crypto_shred or by moving the clock 30 minutes, and the
  // listing must be empty after either.
  const std::vector<Row> rows = {
      {"shredded", [](InnerState& s, SimulatedClock&) { s.vault.crypto_shred(); }, false},
      {"past its lifetime",
       [](InnerState&, SimulatedClock& c) { c.advance(std::chrono::minutes(30)); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto clock = std::make_shared<SimulatedClock>();
    InnerState state(clock, Environment::with({}));
    ASSERT_TRUE(state.vault.allocate_or_record("jörg", "PERSON", "Jörg", "L4", "coref", {}));
    row.end_vault(state, *clock);
    EXPECT_TRUE(state.vault_metadata().empty());
    // Listing an expired vault leaves its shredding to the lifetime check.
    EXPECT_EQ(state.vault.expire_ttl_if_needed(), row.still_expirable);
  }
}

// In a default state every counter is 0 and the modes read Mode 2 and pseudonymise. The timestamp
// comes from the clock passed to the render call, not from the state's own clock.
TEST(ComplianceReceipt, FillsTheTemplateFromCountersAndSettings) {
  const std::string fresh_receipt =
      "# Quivra — Local Zero-Egress Exposure Prevented Dossier\n"
      "\n"
      "- Generated (UNIX UTC): 1700000000\n"
      "- Workstation OS: macos\n"
      "- Operating Mode: Mode 2 (Auto-Shield Clipboard Manager)\n"
      "- Architecture: 100% Local RAM-Only Prime Engine (`quivra-core` · 0 bytes network egress)\n"
      "- Active Policy Mode: pseudonymise\n"
      "- Statutory Scope: Art. 321 StGB · Art. 47 BankG · revDSG · FINMA 2023/1\n"
      "\n"
      "## Aggregate Protection Counts (Zero Raw PII Recorded)\n"
      "- Clipboard Shield Runs: 0\n"
      "- Total Sensitive Spans Scrubbed: 0\n"
      "- Auto-Rehydrated AI Tokens Restored: 0\n"
      "- Layer-7 Fail-Closed Blocks (Art. 321 / Art. 47): 0\n"
      "- IBANs Redacted (ISO 13616 MOD-97): 0\n"
      "- Swiss AHV-13 Redacted (EAN-13): 0\n"
      "- Swiss UID Redacted (BFS Mod-11): 0\n"
      "- Payment Cards Redacted (Luhn 13–19): 0\n"
      "- Secrets / Credentials / Base64 Scrubbed: 0\n"
      "- Coreferenced Persons Redacted: 0\n"
      "- Public Legal Citations Preserved (BGE / Art.): 0\n"
      "- LinkCtx Exfiltration Attempts Withheld: 0\n"
      "\n"
      "## Local Integrity & Memory Hygiene\n"
      "- Raw PII stored on disk: 0 bytes\n"
      "- Cloud API calls made by Quivra: 0\n"
      "- Vault & History zeroization: Volatile write + SeqCst fence on Crypto-Shred, TTL (30m), "
      "and App Quit\n";
  const auto epoch = std::chrono::system_clock::time_point{};
  // 1'700'000'000 seconds after the epoch is the value the Generated line shows.
  const SimulatedClock at_1_7e9(epoch + std::chrono::seconds(1'700'000'000));
  const SimulatedClock before_1970(epoch - std::chrono::seconds(5));
  const InnerState state(std::make_shared<SimulatedClock>(), Environment::with({}));

  EXPECT_EQ(state.render_compliance_receipt("macos", at_1_7e9), fresh_receipt);

  std::string early = fresh_receipt;
  // A time before the epoch is written as 0 rather than as a negative number.
  early.replace(early.find("1700000000"), 10, "0");
  EXPECT_EQ(state.render_compliance_receipt("macos", before_1970), early);
}

// The counters hold 1 to 12 in member order, matching the counters key order above, so each
// printed value names the field it came from. The receipt orders its lines differently:
// auto-rehydrated (12) comes third, and cards (8) come before secrets (7).
TEST(ComplianceReceipt, PutsEachCounterAndSettingOnItsOwnLine) {
  InnerState state(std::make_shared<SimulatedClock>(), Environment::with({}));
  state.operating_mode = OperatingMode::kel_companion;
  state.policy_mode = PolicyMode::fail_closed;
  state.counters = ExposureCounters{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::string receipt = state.render_compliance_receipt("linux", SimulatedClock());
  for (const char* line : {
           "- Workstation OS: linux\n",
           "- Operating Mode: Mode 3 (KELDAR Companion Engine via Local IPC)\n",
           "- Active Policy Mode: fail_closed\n",
           "- Clipboard Shield Runs: 1\n",
           "- Total Sensitive Spans Scrubbed: 2\n",
           "- Auto-Rehydrated AI Tokens Restored: 12\n",
           "- Layer-7 Fail-Closed Blocks (Art. 321 / Art. 47): 3\n",
           "- IBANs Redacted (ISO 13616 MOD-97): 4\n",
           "- Swiss AHV-13 Redacted (EAN-13): 5\n",
           "- Swiss UID Redacted (BFS Mod-11): 6\n",
           "- Payment Cards Redacted (Luhn 13–19): 8\n",
           "- Secrets / Credentials / Base64 Scrubbed: 7\n",
           "- Coreferenced Persons Redacted: 9\n",
           "- Public Legal Citations Preserved (BGE / Art.): 10\n",
           "- LinkCtx Exfiltration Attempts Withheld: 11\n",
       }) {
    SCOPED_TRACE(line);
    EXPECT_NE(receipt.find(line), std::string::npos);
  }
}

// Each row converts one record to ordered_json when rows is built, and the dump must match
// exactly, nulls and key order included.
TEST(FrontEndRecords, WriteEveryKeyInOrder) {
  const platform::FrontmostApp chrome{"com.google.chrome", "Google Chrome", "macos", std::nullopt};
  // elapsedUs is the largest uint64 value, written in full as 18446744073709551615, and a nullopt
  // preview is written as null.
  ClipboardActionResponse without_preview{true,
                                          "Scrubbed 2 spans for Google Chrome",
                                          false,
                                          2,
                                          std::numeric_limits<std::uint64_t>::max(),
                                          chrome,
                                          router::RouteAction::pseudonymise,
                                          std::nullopt};
  // With a preview, the SecretString is written as its text, and route actions are written as
  // their lowercase names.
  ClipboardActionResponse with_preview{false,
                                       "BLOCKED",
                                       true,
                                       0,
                                       0,
                                       chrome,
                                       router::RouteAction::fail_closed,
                                       SecretString("[IBAN_1]")};

  // Restored and withheld counts carry straight through, and the expected text shows
  // refusedShredded as false.
  quivra_core::vault::RehydrateOutcome rehydrated;
  rehydrated.text = SecretString("Hi Anna");
  rehydrated.restored = 1;
  rehydrated.withheld_in_links = 2;

  HudContext hud;
  hud.target_app = {"md.obsidian", "Obsidian", "macos", "Notes"};
  hud.target_trusted_local = true;
  hud.target_route = router::RouteAction::ocr_mask;
  hud.operating_mode = OperatingMode::shortcut;
  hud.policy_mode = PolicyMode::fail_closed;
  hud.shield_armed = false;
  // History entries go through to_dto. The source app, identifiers and zero counts come from the
  // test helper, and the masked preview counts the 7 characters of "Hi Anna".
  hud.history.push_back(history::to_dto(history::testing::make_entry(
      "clip-3", "Hi [PERSON_1]", "Hi Anna", history::HistoryKind::scrubbed, 9)));

  struct Row {
    const char* name;
    nlohmann::ordered_json written;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"clipboard action without a preview", without_preview,
       R"({"ok":true,"summary":"Scrubbed 2 spans for Google Chrome","blocked":false,)"
       R"("spansCount":2,"elapsedUs":18446744073709551615,"frontmost":{"identifier":)"
       R"("com.google.chrome","name":"Google Chrome","os":"macos","windowTitle":null},)"
       R"("routeAction":"pseudonymise","sanitizedPreview":null})"},
      {"clipboard action with a preview", with_preview,
       R"({"ok":false,"summary":"BLOCKED","blocked":true,"spansCount":0,"elapsedUs":0,)"
       R"("frontmost":{"identifier":"com.google.chrome","name":"Google Chrome","os":"macos",)"
       R"("windowTitle":null},"routeAction":"fail_closed","sanitizedPreview":"[IBAN_1]"})"},
      {"rehydration", to_rehydrate_response(std::move(rehydrated)),
       R"({"text":"Hi Anna","restoredCount":1,"withheldInLinks":2,"refusedShredded":false})"},
      {"quick-paste context", hud,
       R"({"targetApp":{"identifier":"md.obsidian","name":"Obsidian","os":"macos",)"
       R"("windowTitle":"Notes"},"targetTrustedLocal":true,"targetRoute":"ocr_mask",)"
       R"("operatingMode":"shortcut","policyMode":"fail_closed","shieldArmed":false,)"
       R"("history":[{"id":"clip-3","timestampSec":9,"sourceApp":"TextEdit",)"
       R"("sourceIdentifier":"com.apple.textedit","kind":"scrubbed","pinned":false,)"
       R"("spanCount":0,"restoredCount":0,"withheldLinks":0,"detectedKinds":[],)"
       R"("safeTwin":"Hi [PERSON_1]","realPreviewMasked":)"
       R"j("Protected in volatile RAM (7 chars · 0 entity ref(s))","originalLength":7,)j"
       R"("hasDistinctReal":true}]})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.written.dump(), row.expected);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::state
