/*
 * Exercises the clipboard scrub and rehydrate commands against a simulated desktop, checking what
 * each leaves behind: the response JSON, the clipboard bytes and change count, the owned-clipboard
 * record, history, counters, the stored summary and the emitted events and toasts. Scrub outcomes
 * are one parameterised table of `ScrubRow`s run through a single assertion body, while rehydrate
 * and simulated-reply cases loop over local row tables inside one fixture. Those looping tests
 * must reset the front app, secure input, clipboard owner and vault before each row, because every
 * row shares one `PipelineFixture` instance. `with_state` is the route for reading or changing the
 * inner state the commands see.
 */
#include "clipboard/mode1_clipboard.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_identity.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/pipeline_fixture.hpp"

namespace quivra_desktop_lib::clipboard {
namespace {

using namespace testing;  // NOLINT(google-build-using-namespace): the fixture's apps and texts
using nlohmann::json;
using platform::simulated::SimulatedDesktop;

constexpr std::string_view kCriminalRecord = "Auszug aus dem Strafregister von Hans";
constexpr std::string_view kScanProgress = "quivra://scan-progress";
constexpr std::string_view kToastShow = "quivra://toast-show";

std::vector<std::string> names_of(const std::vector<std::string>& events) {
  std::vector<std::string> names;
  // `find` returns npos when a line has no space, and `substr(0, npos)` then keeps the whole line,
  // so a bare event name maps to itself.
  for (const std::string& line : events) names.push_back(line.substr(0, line.find(' ')));
  return names;
}

json payload_of(const std::string& event_line) {
  // With no space present, npos + 1 wraps to 0 and the whole line is parsed as JSON.
  return json::parse(event_line.substr(event_line.find(' ') + 1));
}

// What a refused or trivial action leaves on the clipboard.
enum class Clip { untouched, cleared, written };

// Each default describes a refused run that changes nothing: not ok, passthrough route, clipboard
// untouched, no counters, events or toast. Rows override only the fields that differ.
struct ScrubRow {
  std::string name;
  RunningApp front;
  std::function<void(SimulatedDesktop&, state::InnerState&)> setup;
  std::string summary;
  bool ok = false;
  bool blocked = false;
  std::string route = "passthrough";
  Clip after = Clip::untouched;
  std::uint64_t runs = 0;
  std::uint64_t blocks = 0;
  std::vector<std::string> events = {};
  std::optional<std::string> alert = std::nullopt;
  std::int64_t byte_delta = 0;
  bool stores_summary = true;
  platform::testing::ForwardingDesktop::SlowOwner slow_owner =
      platform::testing::ForwardingDesktop::SlowOwner::answers;
};

// Parameterised over `ScrubRow`, so each row gets its own fresh fixture and needs no manual reset.
class Mode1Scrub : public PipelineFixture, public ::testing::WithParamInterface<ScrubRow> {};

TEST_P(Mode1Scrub, AnswersTheClipboardAsItFindsIt) {
  const ScrubRow& row = GetParam();
  desktop_->set_front_app(row.front);
  platform_->slow_owner = row.slow_owner;
  with_state([&](state::InnerState& s) {
    s.owned_clipboard = state::OwnedClipboard{"prior", 0, false};
    row.setup(*desktop_, s);
  });
  // Snapshots taken before the call, so refused rows can be checked for leaving the summary and
  // the change count exactly as they were.
  const std::string summary_before = summary();
  const std::int64_t count_before = desktop_->change_count();
  const std::optional<std::string> text_before = clipboard();
  clear_events();

  const auto response = perform_clipboard_sanitize(app_);

  ASSERT_TRUE(response.has_value()) << response.error();
  // Going through `ordered_json` uses the response's serialiser, and converting to plain `json`
  // allows key lookup and comparison with the event payload.
  const json written = json(nlohmann::ordered_json(*response));
  EXPECT_EQ(written["ok"], row.ok);
  EXPECT_EQ(written["summary"], row.summary);
  EXPECT_EQ(written["blocked"], row.blocked);
  EXPECT_EQ(written["spansCount"], 0);
  EXPECT_EQ(written["routeAction"], row.route);
  EXPECT_EQ(written["frontmost"]["name"], *row.front.name);
  // Refusal rows set `stores_summary` false: their summary is returned but never replaces the one
  // already stored.
  EXPECT_EQ(summary(), row.stores_summary ? row.summary : summary_before);
  switch (row.after) {
    case Clip::untouched:
      EXPECT_EQ(desktop_->change_count(), count_before);
      EXPECT_TRUE(written["sanitizedPreview"].is_null());
      break;
    case Clip::cleared:
      EXPECT_TRUE(desktop_->item_types()->empty());
      EXPECT_TRUE(written["sanitizedPreview"].is_null());
      break;
    case Clip::written:
      EXPECT_EQ(clipboard(), written["sanitizedPreview"].get<std::string>());
      EXPECT_EQ(markers(), kOwnTransientMarkers);
      with_state([&](state::InnerState& s) {
        // The run records the change count of its own write, so a later clipboard change with the
        // same count can be recognised as the app's own.
        EXPECT_EQ(s.own_write_change_count, desktop_->change_count());
      });
      break;
  }
  EXPECT_EQ(owned(), row.after == Clip::cleared
                         ? std::nullopt
                         : std::optional(state::OwnedClipboard{"prior", 0, false}));
  EXPECT_EQ(counters().clipboard_runs, row.runs);
  EXPECT_EQ(counters().fail_closed_blocks, row.blocks);
  EXPECT_TRUE(history_ids().empty());

  const auto emitted = events();
  EXPECT_EQ(names_of(emitted), row.events);
  const auto shown = toasts();
  EXPECT_EQ(shown.size(), row.alert ? 1u : 0u);
  if (row.alert && !shown.empty()) {
    EXPECT_EQ(shown[0]["subtitle"], *row.alert);
    EXPECT_EQ(shown[0]["byteDelta"], row.byte_delta);
  }
  // When the last event is the clipboard event, its payload must match the response field for
  // field.
  if (!emitted.empty() && emitted.back().starts_with(kClipboardEvent)) {
    EXPECT_EQ(payload_of(emitted.back()), written);
  }
}

void put(SimulatedDesktop& desktop, std::string_view text) {
  desktop.copy_text(text);
}

// 524,288 bytes is the 512 KB cap this summary names: text of exactly that size is scrubbed, one
// byte more is cleared.
const std::string kSizeCapSummary = "Fail-closed: clipboard exceeded 512 KB cap and was cleared.";
const std::string kScrubbedNothing =
    "Scrubbed 0 span(s) for Chrome in 0.00 ms \u00B7 0 statute(s) kept";
const std::string kBlockedRecord =
    "BLOCKED (Strict Editor) \u00B7 L7 Fail-Closed: Art. 5 lit. c DSG / Art. 47 BankG sensitive "
    "record detected";

// The last argument names each generated test after its row, so failures read as the row name.
INSTANTIATE_TEST_SUITE_P(
    Rows, Mode1Scrub,
    ::testing::Values(
        ScrubRow{.name = "SecureInput",
                 .front = kChrome,
                 .setup =
                     [](auto& d, auto&) {
                       put(d, kT2);
                       // Secure input on the desktop turns the scrub into a bypass even though
                       // text is on the clipboard.
                       d.set_secure_input(true);
                     },
                 .summary = std::string(kBypassedSummary),
                 .stores_summary = false},
        ScrubRow{.name = "PasswordManagerInFront",
                 .front = kPasswordManager,
                 .setup = [](auto& d, auto&) { put(d, kT2); },
                 .summary = std::string(kBypassedSummary),
                 .stores_summary = false},
        ScrubRow{.name = "NothingReadable",
                 .front = kChrome,
                 .setup = [](auto&, auto&) {},
                 .summary = std::string(kNothingToScrubSummary),
                 .stores_summary = false},
        // An owner that has not answered yet may hold real text: nothing is said to be empty.
        ScrubRow{.name = "OwnerTooSlowToListTypes",
                 .front = kChrome,
                 .setup = [](auto& d, auto&) { put(d, kT2); },
                 .summary = std::string(kOwnerSilentScrubSummary),
                 .stores_summary = false,
                 .slow_owner = platform::testing::ForwardingDesktop::SlowOwner::types_late},
        ScrubRow{.name = "OwnerTooSlowToHandOverText",
                 .front = kChrome,
                 .setup = [](auto& d, auto&) { put(d, kT2); },
                 .summary = std::string(kOwnerSilentScrubSummary),
                 .stores_summary = false,
                 .slow_owner = platform::testing::ForwardingDesktop::SlowOwner::text_late},
        ScrubRow{.name = "ImageOnlyForABrowserStays",
                 .front = kChrome,
                 .setup = [](auto& d, auto&) { d.copy_image(); },
                 .summary = std::string(kNothingToScrubSummary),
                 .stores_summary = false},
        ScrubRow{.name = "ImageOnlyWhileDisarmedStays",
                 .front = kSlack,
                 .setup =
                     [](auto& d, auto& s) {
                       d.copy_image();
                       // With the shield disarmed, an image on a chat app's clipboard stays,
                       // unlike the armed row below that clears it.
                       s.shield_armed = false;
                     },
                 .summary = std::string(kNothingToScrubSummary),
                 .stores_summary = false},
        ScrubRow{.name = "ExactlyTheSizeCapIsScrubbed",
                 .front = kChrome,
                 .setup = [](auto& d, auto&) { put(d, std::string(524'288, 'a')); },
                 .summary = kScrubbedNothing,
                 .ok = true,
                 .route = "pseudonymise",
                 .after = Clip::written,
                 .runs = 1,
                 .events = {std::string(kScanProgress), std::string(kScanProgress),
                            std::string(kClipboardEvent)}},
        ScrubRow{.name = "OverTheSizeCapIsCleared",
                 .front = kChrome,
                 .setup = [](auto& d, auto&) { put(d, std::string(524'289, 'a')); },
                 .summary = kSizeCapSummary,
                 .blocked = true,
                 .route = "fail_closed",
                 .after = Clip::cleared,
                 .blocks = 1,
                 .events = {std::string(kClipboardEvent)}},
        ScrubRow{.name = "ScreenshotForAChatApplicationIsCleared",
                 .front = kSlack,
                 .setup = [](auto& d, auto&) { d.copy_image(); },
                 .summary = "Fail-closed (Slack) \u00B7 unredacted screenshot cleared (use macOS "
                            "Vision OCR app for pixel masking)",
                 .blocked = true,
                 .route = "ocr_mask",
                 .after = Clip::cleared,
                 .blocks = 1,
                 .events = {std::string(kClipboardEvent)}},
        ScrubRow{.name = "SensitiveRecordForAStrictDestinationIsBlocked",
                 .front = kStrict,
                 .setup = [](auto& d, auto&) { put(d, kCriminalRecord); },
                 .summary = kBlockedRecord,
                 .blocked = true,
                 .route = "fail_closed",
                 .after = Clip::cleared,
                 .runs = 1,
                 .blocks = 1,
                 .events = {std::string(kScanProgress), std::string(kScanProgress),
                            std::string(kToastShow), std::string(kClipboardEvent)},
                 .alert = "L7 Fail-Closed: Art. 5 lit. c DSG / Art. 47 BankG sensitive record "
                          "detected",
                 .byte_delta = -37},
        ScrubRow{
            .name = "SensitiveRecordInABrowserFollowsItsRoute",
            .front = kChrome,
            .setup =
                [](auto& d, auto& s) {
                  put(d, kCriminalRecord);
                  // Even in the fail-closed policy mode, the sensitive record in front of a
                  // browser takes the pseudonymise route, not the block that the strict
                  // destination gets.
                  s.policy_mode = state::PolicyMode::fail_closed;
                },
            .summary = kScrubbedNothing,
            .ok = true,
            .route = "pseudonymise",
            .after = Clip::written,
            .runs = 1,
            .events = {std::string(kScanProgress), std::string(kScanProgress),
                       std::string(kClipboardEvent)}},
        ScrubRow{
            .name = "ShieldDisarmedPassesThrough",
            .front = kChrome,
            .setup =
                [](auto& d, auto& s) {
                  put(d, kT2);
                  // Disarmed shield: one progress event and no tier run, and the clipboard is left
                  // as is.
                  s.shield_armed = false;
                },
            .summary = "Passthrough (Chrome) \u00B7 0 friction",
            .ok = true,
            .runs = 1,
            .events = {std::string(kScanProgress), std::string(kClipboardEvent)}},
        ScrubRow{.name = "NoFindingsIsWrittenBackUnchanged",
                 .front = kChrome,
                 .setup = [](auto& d, auto&) { put(d, "hello world"); },
                 .summary = kScrubbedNothing,
                 .ok = true,
                 .route = "pseudonymise",
                 .after = Clip::written,
                 .runs = 1,
                 .events = {std::string(kScanProgress), std::string(kScanProgress),
                            std::string(kClipboardEvent)}},
        ScrubRow{.name = "OnlyHiddenCharactersRemoved",
                 .front = kChrome,
                 .setup = [](auto& d, auto&) { put(d, "hello\u200Bworld"); },
                 .summary = kScrubbedNothing,
                 .ok = true,
                 .route = "pseudonymise",
                 .after = Clip::written,
                 .runs = 1,
                 .events = {std::string(kScanProgress), std::string(kScanProgress),
                            std::string(kToastShow), std::string(kClipboardEvent)},
                 .alert = "Hidden characters cleaned in 0.00 ms",
                 .byte_delta = -3}),
    [](const ::testing::TestParamInfo<ScrubRow>& row) { return row.param.name; });

// Plain fixture for scenarios that need more than one call or a custom check, unlike the
// parameterised table above.
class Mode1 : public PipelineFixture {
 protected:
  // Forgets what an earlier row left in RAM and puts Anna's address in a new vault.
  void fresh_vault_with_anna() {
    // Shredding then replacing the vault gives each row a working vault again, since some rows
    // shred it in their setup.
    with_state([this](state::InnerState& s) {
      s.shred_all_ram();
      s.vault = quivra_core::vault::SessionVault(clock_);
    });
    // Puts the fixture's e-mail address back in as the vault entry that "[EMAIL_1]" rehydrates to.
    vault_holds_anna();
  }
  // Sets the front app before copying, so the sanitiser judges the text against that destination.
  void put_in(const RunningApp& app, std::string_view text) {
    desktop_->set_front_app(app);
    desktop_->copy_text(text);
  }
};

TEST_F(Mode1, ScrubWritesTheSafeTwinBackAndRecordsIt) {
  put_in(kChrome, "Mail anna.keller@example.ch today");
  clear_events();

  const auto response = perform_clipboard_sanitize(app_);
  ASSERT_TRUE(response.has_value()) << response.error();

  const std::string expected =
      R"({"ok":true,"summary":"Scrubbed 1 span(s) for Chrome in 0.00 ms · 0 statute(s) kept",)"
      R"("blocked":false,"spansCount":1,"elapsedUs":0,"frontmost":{"identifier":)"
      R"("com.google.chrome","name":"Chrome","os":"macos","windowTitle":null},)"
      R"("routeAction":"pseudonymise","sanitizedPreview":"Mail [EMAIL_1] today"})";
  EXPECT_EQ(nlohmann::ordered_json(*response).dump(), expected);
  EXPECT_EQ(clipboard(), "Mail [EMAIL_1] today");
  EXPECT_EQ(markers(), kOwnTransientMarkers);
  EXPECT_EQ(summary(), "Scrubbed 1 span(s) for Chrome in 0.00 ms \u00B7 0 statute(s) kept");
  // One span scrubbed, so a history entry is created with id "clip-1" and the next id moves to 2.
  EXPECT_EQ(history_ids(), std::vector<std::string>{"clip-1"});
  with_state([](state::InnerState& s) {
    const auto& entry = s.history.front();
    EXPECT_EQ(entry.kind, history::HistoryKind::scrubbed);
    EXPECT_EQ(entry.source_app, "Chrome");
    EXPECT_EQ(entry.detected_kinds, std::vector<std::string>{"EMAIL"});
    EXPECT_EQ(entry.safe_twin, "Mail [EMAIL_1] today");
    EXPECT_EQ(entry.real_text, "Mail anna.keller@example.ch today");
    EXPECT_EQ(entry.timestamp_sec, static_cast<std::uint64_t>(kStartUnixSec));
    EXPECT_EQ(s.next_clip_id, 2u);
    EXPECT_TRUE(s.last_tier_trace.has_value());
    EXPECT_EQ(s.counters.clipboard_runs, 1u);
    EXPECT_EQ(s.counters.total_spans_scrubbed, 1u);
  });
  // Ownership now points at the new history entry and the change count of the write, replacing the
  // seeded "prior".
  EXPECT_EQ(owned(), (state::OwnedClipboard{"clip-1", desktop_->change_count(), false}));

  const auto emitted = events();
  // Order: tier-1 progress, done, the removal toast, then the clipboard event.
  ASSERT_EQ(emitted.size(), 4u);
  EXPECT_EQ(
      emitted[0],
      R"(quivra://scan-progress {"stage":"tier1","label":"Finalizing · Tier 1 Prime Core…"})");
  EXPECT_EQ(emitted[1], R"(quivra://scan-progress {"stage":"done","label":"Done"})");
  const json toast = payload_of(emitted[2]);
  EXPECT_TRUE(emitted[2].starts_with(kToastShow));
  EXPECT_EQ(toast["kind"], "pii_removed");
  EXPECT_EQ(toast["title"], "PII Removed");
  EXPECT_EQ(toast["subtitle"], "1 sensitive detail scrubbed in 0.00 ms");
  EXPECT_EQ(toast["appName"], "Chrome");
  EXPECT_EQ(toast["tokenCount"], 1);
  // The 22-byte address becomes the 9-byte "[EMAIL_1]": 9 - 22 = -13.
  EXPECT_EQ(toast["byteDelta"], -13);
  EXPECT_EQ(toast["safePreview"], "Mail [EMAIL_1] today");
  EXPECT_EQ(emitted[3], "quivra://clipboard-event " + expected);
}

TEST_F(Mode1, ScrubSkipsTheWriteWhenAnotherCopyCameFirst) {
  put_in(kChrome, "Mail anna.keller@example.ch today");
  bool once = true;
  // `std::exchange` makes the hook copy "newer" only on the first write attempt, mimicking a user
  // copy that lands between reading and writing.
  platform_->before_write = [&] {
    if (std::exchange(once, false)) desktop_->copy_text("newer");
  };
  clear_events();

  const auto response = perform_clipboard_sanitize(app_);
  // The scrub refuses instead of overwriting the newer copy. The run is still counted and its tier
  // trace recorded, but no history entry or clipboard event is produced.
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error(), platform::kChangedBeforeWriteMessage);
  EXPECT_EQ(clipboard(), "newer");
  EXPECT_EQ(counters().clipboard_runs, 1u);
  with_state([](state::InnerState& s) { EXPECT_TRUE(s.last_tier_trace.has_value()); });
  EXPECT_TRUE(history_ids().empty());
  for (const std::string& name : names_of(events())) EXPECT_NE(name, kClipboardEvent);
}

// Tier 2 runs with the state lock free: the fake sidecar shreds the vault through the lock before
// it answers, and the engine then meets the shredded vault of the second lock.
TEST_F(Mode1, SplitScrubRunsTier2WithoutTheLock) {
  quivra_test::FakeLoopbackServer sidecar;
  auto reply = quivra_test::FakeLoopbackServer::Reply::whole(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"spans\":[]}");
  // Shreds the vault after the request arrives but before the reply, so the engine only notices
  // when it takes the lock again for tier 1.
  reply.before_send = [this] { lock_state(*state_)->shred_all_ram(); };
  sidecar.on("POST /extract", reply);
  with_state([&](state::InnerState& s) {
    // Turns on tier 2 and points it at the fake sidecar's loopback port.
    s.tiers.tier2_gliner_enabled = true;
    s.tiers.tier2_port = sidecar.port();
  });
  put_in(kChrome, "Mail anna.keller@example.ch today");
  clear_events();

  const auto response = perform_clipboard_sanitize(app_);
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(sidecar.requests().size(), 1u);
  EXPECT_TRUE(response->blocked);
  EXPECT_EQ(response->summary,
            "BLOCKED (Chrome) \u00B7 SessionVault has been cryptographically shredded (HTTP 410 "
            "Gone)");
  // A shredded vault blocks the result and clears the clipboard.
  EXPECT_TRUE(desktop_->item_types()->empty());
  std::vector<std::string> stages;
  for (const json& progress : payloads(kScanProgress)) stages.push_back(progress["stage"]);
  // Tier 2 reports progress before tier 1, showing the order in which the split scrub ran.
  EXPECT_EQ(stages, (std::vector<std::string>{"tier2", "tier1", "done"}));
}

TEST_F(Mode1, RehydrateAnswersTheClipboardAsItFindsIt) {
  struct Row {
    const char* name;
    RunningApp front;
    std::function<void(SimulatedDesktop&, state::InnerState&)> setup;
    std::optional<std::string> summary;
    std::optional<std::string> error = std::nullopt;
    bool blocked = false;
    std::string route = "passthrough";
    std::vector<std::string> events = {};
    platform::testing::ForwardingDesktop::SlowOwner slow_owner =
        platform::testing::ForwardingDesktop::SlowOwner::answers;
  };
  using SlowOwner = platform::testing::ForwardingDesktop::SlowOwner;
  // Each row is a refusal: it either returns an error string or a not-ok response. Trailing fields
  // fall back to the Row defaults.
  const std::vector<Row> rows = {
      {"Secure Input", kChrome,
       [](auto& d, auto&) {
         put(d, "[EMAIL_1]");
         d.set_secure_input(true);
       },
       std::string(kBypassedSummary)},
      {"a password manager in front", kPasswordManager, [](auto& d, auto&) { put(d, "[EMAIL_1]"); },
       std::string(kBypassedSummary)},
      {"nothing readable", kChrome, [](auto&, auto&) {}, std::string(kNothingToRehydrateSummary),
       std::nullopt, false, "pseudonymise"},
      {"an image only stays", kChrome, [](auto& d, auto&) { d.copy_image(); },
       std::string(kNothingToRehydrateSummary), std::nullopt, false, "pseudonymise"},
      {"a shredded vault refuses",
       kChrome,
       [](auto& d, auto& s) {
         // Placeholder text is present, but the vault is gone, so rehydrate refuses with the
         // fail-closed route and emits one clipboard event.
         put(d, "Reply to [EMAIL_1]");
         s.shred_all_ram();
       },
       "Refused rehydrate: RAM vault was cryptographically shredded.",
       std::nullopt,
       true,
       "fail_closed",
       {std::string(kClipboardEvent)}},
      {"over the input cap", kChrome, [](auto& d, auto&) { put(d, std::string(524'289, 'a')); },
       std::nullopt, std::string(kRehydrateInputCapMessage)},
      {"an owner too slow to list types",
       kChrome,
       [](auto& d, auto&) { put(d, "[EMAIL_1]"); },
       std::nullopt,
       std::string(kOwnerSilentRehydrateMessage),
       false,
       "passthrough",
       {},
       SlowOwner::types_late},
      {"an owner too slow to hand over text",
       kChrome,
       [](auto& d, auto&) { put(d, "[EMAIL_1]"); },
       std::nullopt,
       std::string(kOwnerSilentRehydrateMessage),
       false,
       "passthrough",
       {},
       SlowOwner::text_late},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    desktop_->set_front_app(row.front);
    platform_->slow_owner = row.slow_owner;
    // Rows share one fixture, so secure input, clipboard owner and vault are reset here before
    // each row's setup.
    desktop_->set_secure_input(false);
    desktop_->clear_by_other_app();
    fresh_vault_with_anna();
    with_state([&](state::InnerState& s) { row.setup(*desktop_, s); });
    const std::int64_t count_before = desktop_->change_count();
    const state::ExposureCounters counters_before = counters();
    clear_events();

    const auto response = perform_clipboard_rehydrate(app_);

    // Every row, error or not, leaves the clipboard change count and every counter as they were,
    // and shows no toast.
    EXPECT_EQ(desktop_->change_count(), count_before);
    EXPECT_EQ(counters(), counters_before);
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(names_of(events()), row.events);
    if (row.error) {
      ASSERT_FALSE(response.has_value());
      EXPECT_EQ(response.error(), *row.error);
      continue;
    }
    ASSERT_TRUE(response.has_value()) << response.error();
    EXPECT_FALSE(response->ok);
    EXPECT_EQ(response->summary, *row.summary);
    EXPECT_EQ(response->blocked, row.blocked);
    EXPECT_EQ(router::route_action_name(response->route_action), row.route);
    // Only rows that emit a clipboard event also store their summary and publish the response as
    // that event's payload.
    if (!row.events.empty()) {
      EXPECT_EQ(summary(), *row.summary);
      EXPECT_EQ(payloads(kClipboardEvent).front(), json(nlohmann::ordered_json(*response)));
    }
  }
}

TEST_F(Mode1, RehydrateRestoresOutsideLinksOnly) {
  vault_holds_anna();
  // The same placeholder appears twice: once in prose, once inside a URL query. Only the prose one
  // may be restored.
  put_in(kWord, "Reply to [EMAIL_1] and see https://x.example/?u=[EMAIL_1]");
  with_state([](state::InnerState& s) {
    s.owned_clipboard = state::OwnedClipboard{"prior", 0, false};
  });
  clear_events();

  const auto response = perform_clipboard_rehydrate(app_);
  ASSERT_TRUE(response.has_value()) << response.error();

  const std::string summary_text = "Rehydrated 1 token(s) locally \u00B7 1 LinkCtx exfil withheld";
  EXPECT_EQ(nlohmann::ordered_json(*response).dump(),
            R"({"ok":true,"summary":")" + summary_text +
                R"(","blocked":false,"spansCount":1,"elapsedUs":0,"frontmost":{"identifier":)"
                R"("com.microsoft.word","name":"Word","os":"macos","windowTitle":null},)"
                R"("routeAction":"pseudonymise","sanitizedPreview":null})");
  // The URL copy keeps "[EMAIL_1]" and is counted in `linkctx_withheld`.
  EXPECT_EQ(clipboard(), "Reply to anna.keller@example.ch and see https://x.example/?u=[EMAIL_1]");
  EXPECT_EQ(markers(), kOwnTransientMarkers);
  EXPECT_EQ(summary(), summary_text);
  EXPECT_EQ(counters().auto_rehydrated_count, 1u);
  EXPECT_EQ(counters().linkctx_withheld, 1u);
  // Rehydrate does not count as a clipboard run, creates no history, and keeps the seeded owned
  // entry.
  EXPECT_EQ(counters().clipboard_runs, 0u);
  EXPECT_TRUE(history_ids().empty());
  EXPECT_EQ(owned(), (state::OwnedClipboard{"prior", 0, false}));
  with_state(
      [&](state::InnerState& s) { EXPECT_EQ(s.own_write_change_count, desktop_->change_count()); });

  const auto emitted = events();
  EXPECT_EQ(names_of(emitted),
            (std::vector<std::string>{std::string(kToastShow), std::string(kClipboardEvent)}));
  const json toast = payload_of(emitted[0]);
  EXPECT_EQ(toast["kind"], "pii_restored");
  EXPECT_EQ(toast["title"], "PII Restored");
  EXPECT_EQ(toast["subtitle"], "1 private value re-added locally \u00B7 ready to paste (\u2318V)");
  EXPECT_EQ(toast["appName"], "Word");
  EXPECT_EQ(toast["tokenCount"], 1);
  // Restoring the 22-byte address over the 9-byte placeholder adds 13 bytes.
  EXPECT_EQ(toast["byteDelta"], 13);
  EXPECT_TRUE(toast["safePreview"].is_null());
}

class Mode1OutputBound : public Mode1 {
 protected:
  // A vault entry of 1,024 bytes behind "[NOTE_1]": 1,024 placeholders rehydrate to exactly
  // the output limit.
  void SetUp() override {
    with_state([&](state::InnerState& s) {
      // `allocate_or_record` hands back the placeholder for a 1,024-byte value, and the test
      // relies on it being "[NOTE_1]".
      ASSERT_EQ(s.vault.allocate_or_record(value_, "NOTE", value_, "L1", "test", {}), "[NOTE_1]");
    });
    // 1,024 copies of the 8-byte placeholder give 8,192 input bytes that expand to 1,024 x 1,024 =
    // 1,048,576 output bytes.
    for (int i = 0; i < 1024; ++i) at_limit_ += "[NOTE_1]";
  }

  const std::string value_ = std::string(1024, 'v');
  std::string at_limit_;
};

TEST_F(Mode1OutputBound, OutputAtTheLimitIsWrittenOneByteMoreIsNot) {
  put_in(kChrome, at_limit_);
  const auto at_limit = perform_clipboard_rehydrate(app_);
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
  EXPECT_EQ(clipboard()->size(), quivra_core::vault::kRehydrateOutputLimit);

  // The extra "x" makes the output one byte over the limit.
  put_in(kChrome, at_limit_ + "x");
  const std::int64_t count_before = desktop_->change_count();
  clear_events();
  const auto over = perform_clipboard_rehydrate(app_);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), kRehydrateOutputCapMessage);
  // The over-limit refusal happens before any write or event.
  EXPECT_EQ(desktop_->change_count(), count_before);
  EXPECT_TRUE(events().empty());
}

TEST_F(Mode1OutputBound, RefusedOutputStillCountsWhatItPlanned) {
  put_in(kChrome, at_limit_ + "x");
  const state::ExposureCounters before = counters();
  const auto over = perform_clipboard_rehydrate(app_);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), kRehydrateOutputCapMessage);
  // The 1,024 planned restorations are counted even though the output is refused and nothing is
  // written.
  EXPECT_EQ(counters().auto_rehydrated_count, before.auto_rehydrated_count + 1024);
  EXPECT_EQ(counters().linkctx_withheld, before.linkctx_withheld);
}

TEST_F(Mode1, SimulatedReplyGoesThroughTheModeTwoDecision) {
  struct Row {
    const char* name;
    std::string reply;
    std::function<void(state::InnerState&)> setup;
    std::optional<std::string> error;
    std::uint64_t next_clip_id;
    std::vector<history::HistoryKind> history;
  };
  // The cap row keeps `next_clip_id` at 1, so it is refused before an id is taken. The other rows
  // use id 1 whether or not they succeed.
  const std::vector<Row> rows = {
      {"a reply with a live placeholder",
       "Thanks [EMAIL_1] for the note",
       [](state::InnerState&) {},
       std::nullopt,
       2,
       {history::HistoryKind::auto_rehydrated}},
      {"a reply without placeholders",
       "No placeholders here",
       [](state::InnerState&) {},
       std::string(kNoVaultTokensMatchedMessage),
       2,
       {history::HistoryKind::clean}},
      {"a shredded vault",
       "Thanks [EMAIL_1] for the note",
       [](state::InnerState& s) { s.shred_all_ram(); },
       std::string(kNoVaultTokensMessage),
       2,
       {}},
      {"over the size cap",
       std::string(524'289, 'a'),
       [](state::InnerState&) {},
       std::string(kSimulatedReplyCapMessage),
       1,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fresh_vault_with_anna();
    // Resetting the id counter makes the successful row's entry predictably "clip-1".
    with_state([](state::InnerState& s) { s.next_clip_id = 1; });
    with_state(row.setup);
    desktop_->copy_text("on the clipboard");
    const std::int64_t count_before = desktop_->change_count();
    const std::string summary_before = summary();
    clear_events();

    // The reply comes in as a `SecretString` argument, not from the clipboard, and goes through
    // the same decision as a real reply.
    const auto dto =
        simulate_ai_copy_rehydrate(quivra_core::SecretString(row.reply), app_, *state_);

    EXPECT_EQ(desktop_->change_count(), count_before);
    EXPECT_EQ(counters().clipboard_runs, 0u);
    with_state([&](state::InnerState& s) {
      EXPECT_EQ(s.next_clip_id, row.next_clip_id);
      std::vector<history::HistoryKind> kinds;
      for (const auto& entry : s.history) kinds.push_back(entry.kind);
      EXPECT_EQ(kinds, row.history);
    });
    if (row.error) {
      ASSERT_FALSE(dto.has_value());
      EXPECT_EQ(dto.error(), *row.error);
      // Error rows keep the earlier summary and emit nothing. A reply without placeholders still
      // records a clean history entry.
      EXPECT_EQ(summary(), summary_before);
      EXPECT_TRUE(events().empty());
      continue;
    }
    ASSERT_TRUE(dto.has_value()) << dto.error();
    const json written = json(nlohmann::ordered_json(*dto));
    EXPECT_EQ(written["id"], "clip-1");
    EXPECT_EQ(written["sourceApp"], "ChatGPT (Simulated)");
    EXPECT_EQ(written["sourceIdentifier"], "com.google.chrome");
    EXPECT_EQ(written["kind"], "auto_rehydrated");
    EXPECT_EQ(written["restoredCount"], 1);
    // The rehydrated reply is 7 + 22 + 13 = 42 characters: "Thanks ", the address, and " for the
    // note".
    EXPECT_EQ(written["realPreviewMasked"],
              "Protected in volatile RAM (42 chars \u00B7 1 entity ref(s))");
    const std::string sentence =
        "Simulated ChatGPT copy -> Auto-rehydrated 1 token(s) in RAM (0 LinkCtx withheld)";
    EXPECT_EQ(summary(), sentence);
    // The only event on success is the history update, carrying the summary sentence as a JSON
    // string.
    EXPECT_EQ(events(),
              std::vector<std::string>{"quivra://history-updated " + json(sentence).dump()});
    EXPECT_EQ(counters().auto_rehydrated_count, 1u);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::clipboard
