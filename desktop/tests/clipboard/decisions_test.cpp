#include "clipboard/decisions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_identity.hpp"
#include "history/test_support.hpp"
#include "router/builtin_rules.hpp"
#include "support/fake_loopback_server.hpp"

namespace quivra_desktop_lib::clipboard {
namespace {

using history::ClipboardHistory;
using history::ClipboardHistoryEntry;
using history::HistoryKind;
using platform::FrontmostApp;
using quivra_core::EngineConfig;
using quivra_core::SimulatedClock;
using quivra_core::vault::SessionVault;
using state::OwnedClipboard;
using state::PolicyMode;

const FrontmostApp kFrontChrome{"com.google.chrome", "Chrome", "macos", std::nullopt};
const FrontmostApp kFrontWord{"com.microsoft.word", "Word", "macos", std::nullopt};
const FrontmostApp kFrontStrict{"com.todesktop.230313mzl4w4u92", "Strict Editor", "macos",
                                std::nullopt};
const FrontmostApp kFrontUnlisted{"org.example.notes", "Notes", "macos", std::nullopt};
const FrontmostApp kFrontKeePass{"org.keepassxc.keepassxc", "KeePassXC", "macos", std::nullopt};
const FrontmostApp kFrontSelf{std::string(kOwnBundleIdentifier), "Quivra", "macos", std::nullopt};

constexpr std::string_view kTwoAddresses =
    "Contact anna.keller@example.ch or bruno.meier@example.ch today";
constexpr std::string_view kTwoAddressesTwin = "Contact [EMAIL_1] or [EMAIL_2] today";
constexpr std::string_view kRecordExtract = "Auszug aus dem Strafregister von Hans";
constexpr std::string_view kRecordExtractReason =
    "L7 Fail-Closed: Art. 5 lit. c DSG / Art. 47 BankG sensitive record detected";
constexpr std::string_view kAnnaAddress = "anna.keller@example.ch";
constexpr std::uint64_t kNow = 1'700'000'000;

enum class Act { none, write, clear };

struct Directed {
  Act act = Act::none;
  std::string text = {};
  std::string summary = {};
  bool mark_transient = false;
};

Directed directed(const WatcherDirective& directive) {
  if (const auto* w = std::get_if<WatcherDirective::Write>(&directive.action)) {
    return {Act::write, std::string(w->text.view()), w->summary, w->mark_transient};
  }
  if (const auto* c = std::get_if<WatcherDirective::Clear>(&directive.action)) {
    return {Act::clear, "", c->summary, false};
  }
  return {};
}

tiers::TierEnvironment quiet_environment() {
  using quivra_test::unused_loopback_port;
  return tiers::TierEnvironment{LoopbackPorts{unused_loopback_port(), unused_loopback_port(),
                                              unused_loopback_port(), unused_loopback_port()},
                                "\u2318\u21E7V", true};
}

// A vault on a clock at kNow that already holds [EMAIL_1] for Anna's address, and the Tier 1
// engine only.
class Decisions : public ::testing::Test {
 protected:
  Decisions() {
    tiers_.tier2_gliner_enabled = false;
    tiers_.tier3_llm_enabled = false;
    const auto scrubbed = quivra_core::sanitize(kAnnaAddress, EngineConfig::defaults(), vault_);
    EXPECT_EQ(scrubbed.sanitized_text, "[EMAIL_1]");
  }

  EngineConfig base(PolicyMode mode) const {
    EngineConfig config = EngineConfig::defaults();
    config.known_secrets.clear();
    config.mode = state::engine_mode(mode);
    return config;
  }

  std::shared_ptr<SimulatedClock> clock_ = std::make_shared<SimulatedClock>(
      std::chrono::system_clock::time_point(std::chrono::seconds(kNow)));
  SessionVault vault_{clock_};
  ClipboardHistory history_;
  std::vector<router::DestinationRule> rules_ = router::default_rules();
  tiers::TierConfig tiers_;
  tiers::TierEnvironment env_ = quiet_environment();
};

TEST_F(Decisions, ProcessClipboardChange) {
  enum class Vault { live, shredded, expired };
  struct Row {
    const char* name;
    std::string text;
    FrontmostApp app;
    PolicyMode policy = PolicyMode::pseudonymise;
    bool auto_scrub = true;
    bool auto_rehydrate = true;
    Vault vault = Vault::live;
    ChangeDecline declined = ChangeDecline::none;
    std::optional<HistoryKind> kind = std::nullopt;
    std::vector<std::string> kinds = {};
    std::string real_text = {};
    Directed directive = {};
    bool locked = false;
  };
  const std::string reply = "Thanks [EMAIL_1] for the note";
  const std::string reply_real = "Thanks anna.keller@example.ch for the note";
  const std::string reply_new = "Thanks [EMAIL_1], write to bruno.meier@example.ch";
  const std::vector<Row> rows = {
      {.name = "blank text",
       .text = " \n\u3000\t",
       .app = kFrontChrome,
       .declined = ChangeDecline::blank},
      {.name = "copied in a password manager",
       .text = std::string(kTwoAddresses),
       .app = kFrontKeePass,
       .declined = ChangeDecline::password_manager},
      {.name = "shredded vault",
       .text = std::string(kTwoAddresses),
       .app = kFrontChrome,
       .vault = Vault::shredded,
       .declined = ChangeDecline::vault_shredded},
      {.name = "expired vault",
       .text = std::string(kTwoAddresses),
       .app = kFrontChrome,
       .vault = Vault::expired,
       .declined = ChangeDecline::vault_shredded},
      {.name = "untrusted application gets the Safe Twin",
       .text = std::string(kTwoAddresses),
       .app = kFrontChrome,
       .kind = HistoryKind::scrubbed,
       .kinds = {"EMAIL"},
       .real_text = std::string(kTwoAddresses),
       .directive = {Act::write, std::string(kTwoAddressesTwin),
                     "Auto-shielded 2 PII span(s) in 0.00 ms (Safe Twin armed; real copy kept in "
                     "RAM History)",
                     true}},
      {.name = "auto-scrub off leaves the copy",
       .text = std::string(kTwoAddresses),
       .app = kFrontChrome,
       .auto_scrub = false,
       .kind = HistoryKind::scrubbed,
       .kinds = {"EMAIL"},
       .real_text = std::string(kTwoAddresses)},
      {.name = "trusted application keeps the original",
       .text = std::string(kTwoAddresses),
       .app = kFrontWord,
       .kind = HistoryKind::scrubbed,
       .kinds = {"EMAIL"},
       .real_text = std::string(kTwoAddresses)},
      {.name = "passthrough policy still scrubs",
       .text = std::string(kTwoAddresses),
       .app = kFrontUnlisted,
       .policy = PolicyMode::passthrough,
       .kind = HistoryKind::scrubbed,
       .kinds = {"EMAIL"},
       .real_text = std::string(kTwoAddresses),
       .directive = {Act::write, std::string(kTwoAddressesTwin),
                     "Auto-shielded 2 PII span(s) in 0.00 ms (Safe Twin armed; real copy kept in "
                     "RAM History)",
                     true}},
      {.name = "text without findings is recorded clean",
       .text = "hello world",
       .app = kFrontChrome,
       .kind = HistoryKind::clean,
       .real_text = "hello world"},
      {.name = "fail_closed route blocks",
       .text = std::string(kRecordExtract),
       .app = kFrontStrict,
       .kind = HistoryKind::blocked,
       .kinds = {"FAIL_CLOSED"},
       .directive = {Act::clear, "",
                     "BLOCKED (Strict Editor) \u00B7 " + std::string(kRecordExtractReason)},
       .locked = true},
      {.name = "fail_closed policy blocks anywhere",
       .text = std::string(kRecordExtract),
       .app = kFrontChrome,
       .policy = PolicyMode::fail_closed,
       .kind = HistoryKind::blocked,
       .kinds = {"FAIL_CLOSED"},
       .directive = {Act::clear, "",
                     "BLOCKED (Chrome) \u00B7 " + std::string(kRecordExtractReason)},
       .locked = true},
      {.name = "pseudonymise route does not run the record check",
       .text = std::string(kRecordExtract),
       .app = kFrontChrome,
       .kind = HistoryKind::clean,
       .real_text = std::string(kRecordExtract)},
      {.name = "reply rehydrated into a trusted application",
       .text = reply,
       .app = kFrontWord,
       .kind = HistoryKind::auto_rehydrated,
       .kinds = {"AUTO_REHYDRATED"},
       .real_text = reply_real,
       .directive = {Act::write, reply_real,
                     "Auto-rehydrated 1 token(s) in Word (0 LinkCtx withheld)", true}},
      {.name = "reply kept for later in an untrusted application",
       .text = reply,
       .app = kFrontChrome,
       .kind = HistoryKind::auto_rehydrated,
       .kinds = {"AUTO_REHYDRATED"},
       .real_text = reply_real},
      // The new address's placeholder comes from the same scrub and is counted as restored too.
      {.name = "reply with a new finding: its scrub goes out",
       .text = reply_new,
       .app = kFrontChrome,
       .kind = HistoryKind::auto_rehydrated,
       .kinds = {"AUTO_REHYDRATED", "EMAIL"},
       .real_text = "Thanks anna.keller@example.ch, write to bruno.meier@example.ch",
       .directive = {Act::write, "Thanks [EMAIL_1], write to [EMAIL_2]",
                     "Auto-rehydrated 2 token(s) in RAM (ready on switch to Word/VESKA; 1 new PII "
                     "span(s) scrubbed)",
                     true}},
      {.name = "auto-rehydrate off: the reply is an ordinary capture",
       .text = reply,
       .app = kFrontWord,
       .auto_rehydrate = false,
       .kind = HistoryKind::clean,
       .real_text = reply},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto clock = std::make_shared<SimulatedClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(kNow)));
    SessionVault vault(clock);
    (void)quivra_core::sanitize(kAnnaAddress, EngineConfig::defaults(), vault);
    if (row.vault == Vault::shredded) vault.crypto_shred();
    if (row.vault == Vault::expired) clock->advance(quivra_core::vault::kVaultTtl);
    ClipboardHistory history;

    ClipboardChangeResult result =
        process_clipboard_change(row.text, row.app,
                                 CopyContext{.rules = rules_,
                                             .base = base(row.policy),
                                             .tiers = tiers_,
                                             .vault = vault,
                                             .history = history,
                                             .clip_number = 7,
                                             .auto_scrub = row.auto_scrub,
                                             .auto_rehydrate = row.auto_rehydrate,
                                             .env = env_});

    EXPECT_EQ(result.declined, row.declined);
    const Directed got = directed(result.directive);
    EXPECT_EQ(got.act, row.directive.act);
    EXPECT_EQ(got.text, row.directive.text);
    EXPECT_EQ(got.summary, row.directive.summary);
    EXPECT_EQ(got.mark_transient, row.directive.mark_transient);
    EXPECT_EQ(result.safe_twin_locked, row.locked);
    if (!row.kind) {
      EXPECT_TRUE(history.empty());
      EXPECT_FALSE(result.history_dto || result.outcome || result.entry_id);
      if (row.vault != Vault::live) {
        EXPECT_TRUE(vault.is_shredded());
      }
      continue;
    }
    ASSERT_EQ(history.size(), 1u);
    const ClipboardHistoryEntry& entry = history.front();
    EXPECT_EQ(entry.id, "clip-7");
    EXPECT_EQ(result.entry_id, "clip-7");
    EXPECT_EQ(entry.kind, *row.kind);
    EXPECT_EQ(entry.detected_kinds, row.kinds);
    EXPECT_EQ(entry.real_text, row.real_text);
    EXPECT_EQ(entry.source_app, row.app.name);
    EXPECT_EQ(entry.source_identifier, row.app.identifier);
    EXPECT_EQ(entry.timestamp_sec, kNow);
    ASSERT_TRUE(result.outcome.has_value());
    EXPECT_EQ(entry.span_count, result.outcome->spans.size());
    ASSERT_TRUE(result.history_dto.has_value());
    EXPECT_EQ(result.history_dto->id, "clip-7");
    EXPECT_EQ(result.history_dto->kind, *row.kind);
    if (*row.kind == HistoryKind::blocked) {
      EXPECT_EQ(entry.safe_twin, "[BLOCKED: " + std::string(kRecordExtractReason) + "]");
    } else {
      EXPECT_EQ(entry.safe_twin, result.outcome->sanitized_text);
    }
  }
}

// A reply whose rehydration would pass the output limit counts as one that restored nothing:
// whatever counts the refusal carries, it is recorded as an ordinary capture and left alone.
TEST_F(Decisions, ReplyPastTheOutputLimitRestoresNothing) {
  const std::string huge(2048, 'x');
  const auto note = vault_.allocate_or_record(huge, "NOTE", huge, "L1", "test", {});
  ASSERT_EQ(note, "[NOTE_1]");
  std::string reply;
  for (int i = 0; i < 600; ++i) reply += "[NOTE_1] ";

  for (const FrontmostApp& app : {kFrontWord, kFrontChrome}) {
    SCOPED_TRACE(app.name);
    ClipboardChangeResult result =
        process_clipboard_change(reply, app,
                                 CopyContext{.rules = rules_,
                                             .base = base(PolicyMode::pseudonymise),
                                             .tiers = tiers_,
                                             .vault = vault_,
                                             .history = history_,
                                             .clip_number = 1,
                                             .auto_scrub = true,
                                             .auto_rehydrate = true,
                                             .env = env_});
    EXPECT_EQ(directed(result.directive).act, Act::none);
    ASSERT_TRUE(result.history_dto.has_value());
    EXPECT_EQ(result.history_dto->kind, HistoryKind::clean);
    EXPECT_EQ(result.history_dto->restored_count, 0u);
    EXPECT_EQ(history_.front().real_text, reply);

    EXPECT_FALSE(rehydrate_on_trusted_focus_arrival(
        reply, kFrontWord,
        FocusArrivalContext{.rules = rules_,
                            .policy_mode = PolicyMode::pseudonymise,
                            .vault = vault_,
                            .history = history_,
                            .clip_number = 2,
                            .enabled = true}));
  }
}

// After a shred a copy is judged against a vault of its own: what has nothing to hide stays and is
// recorded as usual, anything else is cleared, in whatever application it was copied.
TEST_F(Decisions, CopyAfterAShred) {
  struct Row {
    const char* name;
    std::string text;
    FrontmostApp app;
    bool tier2 = false;
    bool kept = false;
  };
  const std::vector<Row> rows = {
      {.name = "plain text in a browser",
       .text = "plain note after shred",
       .app = kFrontChrome,
       .kept = true},
      {.name = "plain text in a trusted application",
       .text = "plain note after shred",
       .app = kFrontWord,
       .kept = true},
      {.name = "a Safe Twin of the old vault",
       .text = std::string(kTwoAddressesTwin),
       .app = kFrontChrome,
       .kept = true},
      {.name = "addresses in a trusted application",
       .text = std::string(kTwoAddresses),
       .app = kFrontWord},
      {.name = "an AHV number", .text = "AHV 756.1234.5678.97", .app = kFrontChrome},
      {.name = "a record on a fail_closed route",
       .text = std::string(kRecordExtract),
       .app = kFrontStrict},
      {.name = "the record check is for fail_closed routes only",
       .text = std::string(kRecordExtract),
       .app = kFrontChrome,
       .kept = true},
      {.name = "a name Tier 1 leaves",
       .text = "Klient Hans Muster",
       .app = kFrontChrome,
       .kept = true},
      {.name = "the same name with Tier 2 on",
       .text = "Klient Hans Muster",
       .app = kFrontChrome,
       .tier2 = true},
  };
  const std::string reason(quivra_core::vault::kShreddedMessage);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tiers::TierConfig tiers = tiers_;
    tiers.tier2_gliner_enabled = row.tier2;
    ClipboardHistory history;

    const ClipboardChangeResult result = screen_copy_after_shred(
        row.text, row.app, rules_, base(PolicyMode::pseudonymise), tiers, clock_, history, 7, env_);

    ASSERT_TRUE(result.outcome.has_value());
    EXPECT_TRUE(result.outcome->spans.empty());
    if (row.kept) {
      EXPECT_EQ(directed(result.directive).act, Act::none);
      EXPECT_FALSE(result.outcome->blocked);
      ASSERT_EQ(history.size(), 1u);
      EXPECT_EQ(history.front().id, "clip-7");
      EXPECT_EQ(history.front().kind, HistoryKind::clean);
      EXPECT_EQ(history.front().real_text, row.text);
      EXPECT_EQ(history.front().safe_twin, row.text);
      EXPECT_EQ(history.front().timestamp_sec, kNow);
      EXPECT_EQ(result.entry_id, "clip-7");
      continue;
    }
    EXPECT_EQ(directed(result.directive).act, Act::clear);
    EXPECT_EQ(directed(result.directive).summary,
              "BLOCKED (" + row.app.name + ") \u00B7 " + reason);
    EXPECT_TRUE(result.outcome->blocked);
    EXPECT_EQ(result.outcome->block_reason, reason);
    EXPECT_TRUE(result.outcome->sanitized_text.empty());
    EXPECT_TRUE(history.empty());
    EXPECT_FALSE(result.entry_id || result.history_dto);
  }
}

TEST_F(Decisions, OnFocusSwitch) {
  history_.push_back(history::testing::make_entry("clip-1", kTwoAddressesTwin, kTwoAddresses,
                                                  HistoryKind::scrubbed, kNow));
  history_.back().span_count = 2;
  history_.push_back(history::testing::make_entry("clip-2", "Thanks [EMAIL_1]", "Thanks anna",
                                                  HistoryKind::auto_rehydrated, kNow));
  history_.back().restored_count = 1;
  history_.push_back(
      history::testing::make_entry("clip-3", "hello", "hello", HistoryKind::clean, kNow));
  history_.push_back(
      history::testing::make_entry("clip-4", "[BLOCKED: x]", "", HistoryKind::blocked, kNow));

  struct Row {
    const char* name;
    FrontmostApp app;
    std::optional<OwnedClipboard> owned = std::nullopt;
    std::int64_t count = 5;
    PolicyMode policy = PolicyMode::pseudonymise;
    bool auto_scrub = true;
    bool auto_rehydrate = true;
    Directed expected = {};
  };
  const OwnedClipboard scrubbed{"clip-1", 5, false};
  const OwnedClipboard scrubbed_locked{"clip-1", 5, true};
  const OwnedClipboard rehydrated{"clip-2", 5, false};
  const std::string real_restored =
      "Local Workspace Ready (Word) \u00B7 Real unredacted text restored (2 PII item(s))";
  const std::string guard_two =
      "Outbound Guard (Chrome) \u00B7 Safe Twin armed (2 PII item(s) protected)";
  const std::vector<Row> rows = {
      {.name = "ourselves", .app = kFrontSelf, .owned = scrubbed},
      {.name = "a password manager", .app = kFrontKeePass, .owned = scrubbed},
      {.name = "no owned record", .app = kFrontChrome},
      {.name = "the clipboard moved on", .app = kFrontChrome, .owned = scrubbed, .count = 6},
      {.name = "the entry is gone",
       .app = kFrontChrome,
       .owned = OwnedClipboard{"clip-9", 5, false}},
      {.name = "a clean entry has nothing to swap",
       .app = kFrontChrome,
       .owned = OwnedClipboard{"clip-3", 5, false}},
      {.name = "a blocked entry has no real text",
       .app = kFrontWord,
       .owned = OwnedClipboard{"clip-4", 5, false}},
      {.name = "fail_closed destination clears",
       .app = kFrontStrict,
       .owned = scrubbed,
       .expected = {Act::clear, "",
                    "Outbound Fail-Closed (Strict Editor) \u00B7 cleared sensitive clipboard"}},
      {.name = "fail_closed destination, auto-scrub off",
       .app = kFrontStrict,
       .owned = scrubbed,
       .auto_scrub = false},
      {.name = "fail_closed policy reaches unlisted applications",
       .app = kFrontUnlisted,
       .owned = scrubbed,
       .policy = PolicyMode::fail_closed,
       .expected = {Act::clear, "",
                    "Outbound Fail-Closed (Notes) \u00B7 cleared sensitive clipboard"}},
      {.name = "trusted: real text back",
       .app = kFrontWord,
       .owned = scrubbed,
       .expected = {Act::write, std::string(kTwoAddresses), real_restored, true}},
      {.name = "trusted: enriched reply back",
       .app = kFrontWord,
       .owned = rehydrated,
       .expected = {Act::write, "Thanks anna",
                    "Local Workspace Ready (Word) \u00B7 Enriched real data armed (1 token(s) "
                    "restored)",
                    true}},
      {.name = "trusted: a locked Safe Twin stays", .app = kFrontWord, .owned = scrubbed_locked},
      {.name = "trusted, auto-rehydrate off: scrubbed text still comes back",
       .app = kFrontWord,
       .owned = scrubbed,
       .auto_rehydrate = false,
       .expected = {Act::write, std::string(kTwoAddresses), real_restored, true}},
      {.name = "trusted, both switches off",
       .app = kFrontWord,
       .owned = scrubbed,
       .auto_scrub = false,
       .auto_rehydrate = false},
      {.name = "trusted, auto-rehydrate off: a reply stays",
       .app = kFrontWord,
       .owned = rehydrated,
       .auto_rehydrate = false},
      {.name = "untrusted: Safe Twin out",
       .app = kFrontChrome,
       .owned = scrubbed,
       .expected = {Act::write, std::string(kTwoAddressesTwin), guard_two, true}},
      {.name = "untrusted: the lock plays no part",
       .app = kFrontChrome,
       .owned = scrubbed_locked,
       .expected = {Act::write, std::string(kTwoAddressesTwin), guard_two, true}},
      {.name = "untrusted: a reply counts its restored tokens",
       .app = kFrontChrome,
       .owned = rehydrated,
       .expected = {Act::write, "Thanks [EMAIL_1]",
                    "Outbound Guard (Chrome) \u00B7 Safe Twin armed (1 PII item(s) protected)",
                    true}},
      {.name = "untrusted, auto-scrub off",
       .app = kFrontChrome,
       .owned = scrubbed,
       .auto_scrub = false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Directed got = directed(
        on_focus_switch(row.app, FocusSwitchContext{.rules = rules_,
                                                    .history = history_,
                                                    .owned = row.owned,
                                                    .change_count = row.count,
                                                    .policy_mode = row.policy,
                                                    .auto_scrub = row.auto_scrub,
                                                    .auto_rehydrate = row.auto_rehydrate}));
    EXPECT_EQ(got.act, row.expected.act);
    EXPECT_EQ(got.text, row.expected.text);
    EXPECT_EQ(got.summary, row.expected.summary);
    EXPECT_EQ(got.mark_transient, row.expected.mark_transient);
  }
}

TEST_F(Decisions, RehydrateOnTrustedFocusArrival) {
  const std::string reply = "Thanks [EMAIL_1] for the note";
  struct Row {
    const char* name;
    std::string text;
    FrontmostApp app = kFrontWord;
    bool enabled = true;
    bool shredded = false;
    std::optional<std::string> summary = std::nullopt;
    std::string real_text = {};
  };
  const std::vector<Row> rows = {
      {.name = "disabled", .text = reply, .enabled = false},
      {.name = "blank", .text = " \n "},
      {.name = "ourselves", .text = reply, .app = kFrontSelf},
      {.name = "a password manager", .text = reply, .app = kFrontKeePass},
      {.name = "shredded vault", .text = reply, .shredded = true},
      {.name = "untrusted application", .text = reply, .app = kFrontChrome},
      {.name = "no live placeholder", .text = "Thanks [EMAIL_2] for the note"},
      {.name = "only inside a link: nothing restored",
       .text = "see https://x.example/?u=[EMAIL_1]"},
      {.name = "restored",
       .text = reply,
       .summary = "Auto-rehydrated 1 token(s) for Word (0 LinkCtx withheld)",
       .real_text = "Thanks anna.keller@example.ch for the note"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto clock = std::make_shared<SimulatedClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(kNow)));
    SessionVault vault(clock);
    (void)quivra_core::sanitize(kAnnaAddress, EngineConfig::defaults(), vault);
    if (row.shredded) vault.crypto_shred();
    ClipboardHistory history;

    const auto arrival = rehydrate_on_trusted_focus_arrival(
        row.text, row.app,
        FocusArrivalContext{.rules = rules_,
                            .policy_mode = PolicyMode::pseudonymise,
                            .vault = vault,
                            .history = history,
                            .clip_number = 4,
                            .enabled = row.enabled});
    if (!row.summary) {
      EXPECT_FALSE(arrival.has_value());
      EXPECT_TRUE(history.empty());
      continue;
    }
    ASSERT_TRUE(arrival.has_value());
    EXPECT_EQ(arrival->entry_id, "clip-4");
    EXPECT_EQ(arrival->text, row.real_text);
    EXPECT_EQ(arrival->summary, *row.summary);
    EXPECT_TRUE(arrival->mark_transient);
    EXPECT_EQ(arrival->restored, 1u);
    EXPECT_EQ(arrival->withheld, 0u);
    ASSERT_EQ(history.size(), 1u);
    const ClipboardHistoryEntry& entry = history.front();
    EXPECT_EQ(entry.id, "clip-4");
    EXPECT_EQ(entry.source_app, "AI Reply \u2192 Word");
    EXPECT_EQ(entry.source_identifier, kFrontWord.identifier);
    EXPECT_EQ(entry.detected_kinds, std::vector<std::string>{"AUTO_REHYDRATED"});
    EXPECT_EQ(entry.safe_twin, row.text);
    EXPECT_EQ(entry.real_text, row.real_text);
    EXPECT_EQ(entry.kind, HistoryKind::auto_rehydrated);
    EXPECT_EQ(entry.restored_count, 1u);
    EXPECT_EQ(entry.span_count, 0u);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::clipboard
