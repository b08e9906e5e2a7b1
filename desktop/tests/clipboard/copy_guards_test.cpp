#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "clipboard/password_managers.hpp"
#include "clipboard/vault_tokens.hpp"
#include "quivra_core/clock.hpp"

namespace quivra_desktop_lib::clipboard {
namespace {

using quivra_core::SimulatedClock;
using quivra_core::vault::SessionVault;

TEST(PasswordManagers, RecognisedInCanonicalFormOnly) {
  struct Row {
    const char* identifier;
    bool expected;
  };
  const std::vector<Row> rows = {
      {"org.keepassxc.keepassxc", true},
      {"  COM.1Password.1Password..  ", true},
      {"\u2003com.bitwarden.desktop\u3000", true},
      {"KeePassXC", true},
      {"Bitwarden", true},
      {"1Password", true},
      {"Enpass", true},
      {"com.dashlane.dashlanephonefinal.", true},
      {"com.agilebits.onepassword", false},
      {"keepassxc.org", false},
      {"org.keepassxc", false},
      {"keepass", false},
      {"", false},
      {" . ", false},
      {"\xff"
       "keepassxc",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.identifier);
    EXPECT_EQ(is_password_manager(row.identifier), row.expected);
  }
}

class ActiveVaultToken : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* value : {"anna@example.ch", "beat@example.ch"}) {
      ASSERT_TRUE(vault_.allocate_or_record(value, "EMAIL", value, "L2", "email", {}).has_value());
    }
  }

  std::shared_ptr<SimulatedClock> clock_ = std::make_shared<SimulatedClock>();
  SessionVault vault_{clock_};
};

TEST_F(ActiveVaultToken, FindsALivePlaceholderAnywhere) {
  struct Row {
    const char* name;
    std::string text;
    bool expected;
  };
  const std::vector<Row> rows = {
      {"at the start", "[EMAIL_2] schreibt", true},
      {"inside other brackets", "siehe [[EMAIL_1]]", true},
      {"after many unclosed brackets", std::string(4096, '[') + "EMAIL_1]", true},
      {"a longer number is another placeholder", "[EMAIL_10]", false},
      {"a number the vault never gave", "[EMAIL_3]", false},
      {"unclosed", "[EMAIL_1", false},
      {"another kind", "[PERSON_1]", false},
      {"no brackets", "EMAIL_1", false},
      {"empty", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(contains_active_vault_token(row.text, vault_), row.expected);
  }
}

TEST_F(ActiveVaultToken, AShreddedOrExpiredVaultHasNoLiveToken) {
  SessionVault empty(clock_);
  EXPECT_FALSE(contains_active_vault_token("[EMAIL_1]", empty));
  clock_->advance(std::chrono::seconds(1799));
  EXPECT_TRUE(contains_active_vault_token("[EMAIL_1]", vault_));
  clock_->advance(std::chrono::seconds(1));
  EXPECT_FALSE(contains_active_vault_token("[EMAIL_1]", vault_));

  SessionVault shredded(clock_);
  ASSERT_TRUE(shredded.allocate_or_record("x@y.ch", "EMAIL", "x@y.ch", "L2", "email", {}));
  shredded.crypto_shred();
  EXPECT_FALSE(contains_active_vault_token("[EMAIL_1]", shredded));
}

}  // namespace
}  // namespace quivra_desktop_lib::clipboard
