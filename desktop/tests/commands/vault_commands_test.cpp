/*
 * Exercises the vault commands through a CommandHost: scrubbing text into numbered placeholders,
 * shredding, resetting and listing vault metadata. Advancing the host's shell clock tests the
 * vault lifetime. The host's desktop object holds the clipboard value and change count, so a
 * wipe's effect on the clipboard can be observed.
 */
#include "commands/vault_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/command_host.hpp"
#include "commands/history_commands.hpp"
#include "platform/pasteboard_types.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_desktop_lib::commands {
namespace {

using testing::CommandHost;

constexpr std::string_view kAnna = "Mail anna.keller@example.ch";
constexpr std::string_view kBruno = "Mail bruno.meier@example.ch";
// Copy request for history entry clip-1 with useSafeTwin set. After a shred it must fail with
// kVaultGoneMessage.
constexpr std::string_view kCopyFirst = R"({"id":"clip-1","useSafeTwin":true})";

TEST(ShredVault, TheVaultStaysShreddedUntilAResetGivesAFreshOne) {
  CommandHost host;
  // Placeholders are numbered per vault in order of first appearance, so the second address
  // becomes [EMAIL_2].
  EXPECT_EQ(host.scrub(kAnna).sanitized_text, "Mail [EMAIL_1]");
  EXPECT_EQ(host.scrub(kBruno).sanitized_text, "Mail [EMAIL_2]");
  host.add_entry("clip-1", "Mail [EMAIL_2]", kBruno);

  // A second shred gives the same status, showing that a shredded vault stays shredded.
  for (int shred = 1; shred <= 2; ++shred) {
    SCOPED_TRACE(shred);
    const auto status = host.ok("shred_vault");
    EXPECT_EQ(status["lastEventSummary"], kVaultShreddedSummary);
    EXPECT_EQ(status["vaultShredded"], true);
    EXPECT_EQ(status["vaultSize"], 0);
    EXPECT_EQ(status["historyCount"], 0);

    // Once the vault is shredded, scrubbing is blocked rather than performed.
    const quivra_core::SanitizeOutcome blocked = host.scrub(kBruno);
    EXPECT_TRUE(blocked.blocked);
    EXPECT_EQ(blocked.block_reason, quivra_core::vault::kShreddedMessage);
    EXPECT_TRUE(host.lock()->vault.rehydrate_with_linkctx("Mail [EMAIL_2]").refused_shredded);
    // The entry is added again because the shred emptied the history, as historyCount 0 shows.
    host.add_entry("clip-1", "Mail [EMAIL_2]", kBruno);
    EXPECT_EQ(host.error("copy_history_entry", kCopyFirst), kVaultGoneMessage);
  }

  const auto status = host.ok("reset_vault");
  EXPECT_EQ(status["lastEventSummary"], kVaultResetSummary);
  EXPECT_EQ(status["vaultShredded"], false);
  // A reset vault restarts numbering, so the address that was second before now gets [EMAIL_1].
  EXPECT_EQ(host.scrub(kBruno).sanitized_text, "Mail [EMAIL_1]");
  // The fresh vault has a full lifetime of its own.
  host.shell->advance(std::chrono::minutes(29));
  // 29 minutes is short of the 30 at which the test below finds the vault empty, so the single
  // entry is still listed.
  EXPECT_EQ(host.ok("list_vault_metadata").size(), 1u);
}

TEST(ShredVault, BothWipesTakeOnlyOurOwnItemOffTheClipboard) {
  struct Row {
    const char* command;
    bool foreign_copy;  // another application copied after our copy
  };
  const std::vector<Row> rows = {
      {"shred_vault", false}, {"shred_vault", true}, {"reset_vault", false}, {"reset_vault", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + (row.foreign_copy ? ", foreign item" : ", own item"));
    CommandHost host;
    host.add_entry("clip-1", "Mail [EMAIL_1]", kAnna);
    ASSERT_TRUE(host.invoke("copy_history_entry", kCopyFirst).ok);
    if (row.foreign_copy) host.desktop->copy_text("foreign");
    // A wipe that clears the app's own item raises the change count by one. If another
    // application's item is on top, the clipboard is left alone.
    const std::int64_t before = host.desktop->change_count();

    const auto status = host.ok(row.command);
    EXPECT_EQ(status["historyCount"], 0);
    EXPECT_EQ(host.desktop->value_of(platform::kPlainTextType),
              row.foreign_copy ? std::optional<std::string>("foreign") : std::nullopt);
    EXPECT_EQ(host.desktop->change_count(), before + (row.foreign_copy ? 0 : 1));
    // In both cases the record of the item the app owned on the clipboard is dropped.
    EXPECT_FALSE(host.lock()->owned_clipboard.has_value());
  }
}

TEST(ListVaultMetadata, EmptyOnceTheLifetimeIsOverWithoutShredding) {
  CommandHost host;
  (void)host.scrub(kAnna);
  (void)host.scrub(kAnna);
  // The same address scrubbed twice gives one entry with count 2. The preview reveals only the
  // length, here the address's 22 characters.
  EXPECT_EQ(host.ok("list_vault_metadata").dump(),
            R"([{"placeholder":"[EMAIL_1]","kind":"EMAIL","count":2,)"
            R"j("maskedPreview":"Protected in volatile RAM (22 chars)"}])j");

  // At 30 minutes the vault's lifetime is over.
  host.shell->advance(std::chrono::minutes(30));
  EXPECT_TRUE(host.ok("list_vault_metadata").empty());
  // The status reports an expired vault as shredded.
  EXPECT_EQ(host.ok("get_desktop_status")["vaultShredded"], true);
  // Neither call shredded it: the expiry is still there to be noticed.
  EXPECT_TRUE(host.lock()->vault.expire_ttl_if_needed());
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
