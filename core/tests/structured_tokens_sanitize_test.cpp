#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"
#include "scrub_test_support.hpp"

// Structured findings as a scrub shows them: the scrubbed text and every applied span.
namespace quivra_core {
namespace {

using testing::kAhv;
using testing::kApiKey;
using testing::kCard;
using testing::kEmail;
using testing::kIban;
using testing::kJwt;
using testing::kObfuscated;
using testing::kPhone;
using testing::kUid;
using testing::kUri;

struct Row {
  const char* name;
  std::string input;
  std::string scrubbed;
  std::vector<testing::ValueSpan> spans;
  std::vector<std::string> kept_statutes = {};
};

// Only the structured scanner and the statute guard act on these texts.
EngineConfig scanner_config() {
  EngineConfig config;
  config.generalise = false;
  return config;
}

void expect_scrubs(const std::vector<Row>& rows) {
  using testing::kKind;
  using testing::kLabels;
  using testing::kRange;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vault::SessionVault vault;
    const SanitizeOutcome outcome = sanitize(row.input, scanner_config(), vault);
    ASSERT_FALSE(outcome.blocked);
    EXPECT_EQ(outcome.sanitized_text.view(), row.scrubbed);
    EXPECT_EQ(outcome.kept_statutes, row.kept_statutes);
    EXPECT_EQ(testing::span_rows(outcome, kKind | kLabels | kRange),
              testing::located_rows(row.input, row.spans));
  }
}

TEST(StructuredTokenScrub, TokenCutsAndCredentialUris) {
  const std::string pg = "postgresql://app:hunter2@db.internal:5432/prod";
  const std::string mongo = "mongodb+srv://root:pw@cluster0.example.net/db?retryWrites=true";
  expect_scrubs({
      {"key_cut_keeps_uri_from_its_scheme",
       "DATABASE_URL=" + pg,
       "DATABASE_URL=[SECRET_1]",
       {{&kUri, pg}}},
      {"equals_in_query_keeps_uri_whole", mongo, "[SECRET_1]", {{&kUri, mongo}}},
      {"scheme_in_capitals_trailing_dot_cut",
       "see REDIS://:pw@cache.local.",
       "see [SECRET_1].",
       {{&kUri, "REDIS://:pw@cache.local"}}},
      {"separators_end_the_token",
       "<amqp://guest:guest@rabbit>",
       "<[SECRET_1]>",
       {{&kUri, "amqp://guest:guest@rabbit"}}},
      {"colon_cut", "auth:https://u:p@h", "auth:[SECRET_1]", {{&kUri, "https://u:p@h"}}},
      {"key_colon_space_value_are_two_tokens",
       "url: https://u:p@h",
       "url: [SECRET_1]",
       {{&kUri, "https://u:p@h"}}},
      {"uri_test_runs_before_email",
       "https://alice:s3cret@example.com",
       "[SECRET_1]",
       {{&kUri, "https://alice:s3cret@example.com"}}},
      {"user_without_password", "https://alice@example.com/", "https://alice@example.com/", {}},
      {"at_sign_after_the_path", "https://example.com/u:p@x", "https://example.com/u:p@x", {}},
      {"unknown_scheme_reads_as_email",
       "ftp://u:p@files.example.com",
       "[EMAIL_1]",
       {{&kEmail, "ftp://u:p@files.example.com"}}},
      {"equals_cut_skips_the_colon_cut",
       "x=y:https://u:p@h.example.com",
       "x=[EMAIL_1]",
       {{&kEmail, "y:https://u:p@h.example.com"}}},
  });
}

TEST(StructuredTokenScrub, ApiKeys) {
  expect_scrubs({
      {"anthropic",
       "key sk-ant-api03-AbC_dEf-123",
       "key [SECRET_1]",
       {{&kApiKey, "sk-ant-api03-AbC_dEf-123"}}},
      {"openai_project_after_equals",
       "OPENAI_API_KEY=sk-proj-abc123",
       "OPENAI_API_KEY=[SECRET_1]",
       {{&kApiKey, "sk-proj-abc123"}}},
      {"prefix_alone_counts", "sk-proj-", "[SECRET_1]", {{&kApiKey, "sk-proj-"}}},
      {"hyphenated_live",
       "sk-live-4eC39HqLyjWDarjtT1zdp7dc",
       "[SECRET_1]",
       {{&kApiKey, "sk-live-4eC39HqLyjWDarjtT1zdp7dc"}}},
      {"stripe_live",
       "sk_live_4eC39HqLyjWDarjtT1zdp7dc",
       "[SECRET_1]",
       {{&kApiKey, "sk_live_4eC39HqLyjWDarjtT1zdp7dc"}}},
      {"stripe_test",
       "(sk_test_4eC39HqLyjWDarjtT1zdp7dc)",
       "([SECRET_1])",
       {{&kApiKey, "sk_test_4eC39HqLyjWDarjtT1zdp7dc"}}},
      {"prefixes_are_case_sensitive", "SK_LIVE_abc", "SK_LIVE_abc", {}},
      {"aws_access_key_id",
       "AKIAIOSFODNN7EXAMPLE",
       "[SECRET_1]",
       {{&kApiKey, "AKIAIOSFODNN7EXAMPLE"}}},
      {"aws_lower_case_after_prefix",
       "AKIAiosfodnn7example",
       "[SECRET_1]",
       {{&kApiKey, "AKIAiosfodnn7example"}}},
      {"aws_with_hyphen", "AKIAIOSFODNN7EXAMPL-", "AKIAIOSFODNN7EXAMPL-", {}},
      {"aws_21_characters", "AKIAIOSFODNN7EXAMPLE1", "AKIAIOSFODNN7EXAMPLE1", {}},
      {"github_classic",
       "ghp_16C7e42F292c6912E7710c838347Ae178B4a",
       "[SECRET_1]",
       {{&kApiKey, "ghp_16C7e42F292c6912E7710c838347Ae178B4a"}}},
      {"github_fine_grained",
       "token: github_pat_11ABCDEFG0_xyz",
       "token: [SECRET_1]",
       {{&kApiKey, "github_pat_11ABCDEFG0_xyz"}}},
      {"slack_17_characters", "xoxb-abcdefghijkl", "xoxb-abcdefghijkl", {}},
      {"slack_length_counts_characters_not_bytes",
       "xoxb-\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4",
       "xoxb-\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4\u00E4",
       {}},
      {"slack_18_characters",
       "xoxb-abcdefghijklm",
       "[SECRET_1]",
       {{&kApiKey, "xoxb-abcdefghijklm"}}},
      {"slack_user_app_legacy",
       "xoxp-abcdefghijklm xoxa-abcdefghijklm xoxs-abcdefghijklm",
       "[SECRET_1] [SECRET_2] [SECRET_3]",
       {{&kApiKey, "xoxp-abcdefghijklm"},
        {&kApiKey, "xoxa-abcdefghijklm"},
        {&kApiKey, "xoxs-abcdefghijklm"}}},
  });
}

TEST(StructuredTokenScrub, JsonWebTokens) {
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJlMTIz";
  expect_scrubs({
      {"bearer_header",
       "Authorization: Bearer " + jwt,
       "Authorization: Bearer [SECRET_1]",
       {{&kJwt, jwt}}},
      {"trailing_dot_cut", "token " + jwt + ".", "token [SECRET_1].", {{&kJwt, jwt}}},
      {"exactly_36_bytes",
       "eyJhbGciOiJ.eyJzdWIiOiJ.c2lnbmF0dXJl",
       "[SECRET_1]",
       {{&kJwt, "eyJhbGciOiJ.eyJzdWIiOiJ.c2lnbmF0dXJl"}}},
      {"35_bytes",
       "eyJhbGciOiJ.eyJzdWIiOiJ.c2lnbmF0dXJ",
       "eyJhbGciOiJ.eyJzdWIiOiJ.c2lnbmF0dXJ",
       {}},
      {"part_of_seven_bytes",
       "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF",
       "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF",
       {}},
      {"three_dots", jwt + ".abcdefgh", jwt + ".abcdefgh", {}},
  });
}

TEST(StructuredTokenScrub, AhvNumbers) {
  expect_scrubs({
      {"dotted_in_brackets", "(756.1234.5678.97)", "([AHV_1])", {{&kAhv, "756.1234.5678.97"}}},
      {"hyphens_after_colon_with_full_stop",
       "AHV: 756-1234-5678-97.",
       "AHV: [AHV_1].",
       {{&kAhv, "756-1234-5678-97"}}},
      {"compact_thirteen_digits", "AHV 7561234567897", "AHV [AHV_1]", {{&kAhv, "7561234567897"}}},
      {"key_value", "ahv=756.1234.5678.97", "ahv=[AHV_1]", {{&kAhv, "756.1234.5678.97"}}},
      {"spaces_found_across_tokens", "756 1234 5678 97", "[AHV_1]", {{&kAhv, "756 1234 5678 97"}}},
      {"separator_runs_between_groups",
       "756 - 1234 . 5678   97",
       "[AHV_1]",
       {{&kAhv, "756 - 1234 . 5678   97"}}},
      {"token_with_trailing_letter_is_longer",
       "756.1234.5678.97x",
       "[AHV_1]",
       {{&kAhv, "756.1234.5678.97x"}}},
      {"also_a_card_number", "7561234560096", "[AHV_1]", {{&kAhv, "7561234560096"}}},
      {"letter_before", "x756.1234.5678.97", "x756.1234.5678.97", {}},
      {"bad_check_digit", "756.1234.5678.90", "756.1234.5678.90", {}},
      {"fourteen_digits", "756.1234.5678.970", "756.1234.5678.970", {}},
  });
}

TEST(StructuredTokenScrub, UidNumbers) {
  expect_scrubs({
      {"hyphen_and_dots", "UID CHE-123.456.788", "UID [UID_1]", {{&kUid, "CHE-123.456.788"}}},
      {"lower_case_compact", "che123456788", "[UID_1]", {{&kUid, "che123456788"}}},
      {"after_colon", "UID:CHE-123.456.788", "UID:[UID_1]", {{&kUid, "CHE-123.456.788"}}},
      {"space_after_che", "CHE 123.456.788", "[UID_1]", {{&kUid, "CHE 123.456.788"}}},
      {"vat_suffix_stays", "CHE 123 456 788 MWST", "[UID_1] MWST", {{&kUid, "CHE 123 456 788"}}},
      {"ten_digits", "CHE-123.456.7889", "CHE-123.456.7889", {}},
      {"bad_check_digit", "CHE-123.456.789", "CHE-123.456.789", {}},
      {"letter_before", "xCHE-123.456.788", "xCHE-123.456.788", {}},
  });
}

TEST(StructuredTokenScrub, EmailAddresses) {
  expect_scrubs({
      {"shortest", "a@b.ch", "[EMAIL_1]", {{&kEmail, "a@b.ch"}}},
      {"mailto", "mailto:anna@example.org", "mailto:[EMAIL_1]", {{&kEmail, "anna@example.org"}}},
      {"angle_brackets_and_full_stop",
       "Write to <anna.muster@example.org>.",
       "Write to <[EMAIL_1]>.",
       {{&kEmail, "anna.muster@example.org"}}},
      {"after_non_ascii_text",
       "Grüße, anna@example.org",
       "Grüße, [EMAIL_1]",
       {{&kEmail, "anna@example.org"}}},
      {"same_address_same_placeholder",
       "a@b.ch, A@B.CH",
       "[EMAIL_1], [EMAIL_1]",
       {{&kEmail, "a@b.ch"}, {&kEmail, "A@B.CH"}}},
      {"three_byte_domain", "a@b.c", "a@b.c", {}},
      {"domain_without_dot", "a@localhost", "a@localhost", {}},
      {"digit_in_top_level_domain", "a@example.c0m", "a@example.c0m", {}},
      {"local_part_ends_in_dot", "a.@b.ch", "a.@b.ch", {}},
      {"leading_dot", ".a@b.ch", ".a@b.ch", {}},
      {"domain_starts_with_dot", "a@.bc.ch", "a@.bc.ch", {}},
      {"two_at_signs", "a@b@c.ch", "a@b@c.ch", {}},
  });
}

TEST(StructuredTokenScrub, Base64HidingSecrets) {
  expect_scrubs({
      {"twelve_bytes_with_password",
       "bXkgcGFzc3dvcmQh",
       "[OBFUSCATED_1]",
       {{&kObfuscated, "bXkgcGFzc3dvcmQh"}}},
      {"one_padding_byte",
       "dGhlIHBhc3N3b3JkIGlzIHg=",
       "[OBFUSCATED_1]",
       {{&kObfuscated, "dGhlIHBhc3N3b3JkIGlzIHg="}}},
      {"two_padding_bytes_cut_at_first_equals",
       "bXkgcGFzc3dvcmQgaXMgeA==",
       "bXkgcGFzc3dvcmQgaXMgeA==",
       {}},
      {"same_text_unpadded",
       "bXkgcGFzc3dvcmQgaXMgeA",
       "[OBFUSCATED_1]",
       {{&kObfuscated, "bXkgcGFzc3dvcmQgaXMgeA"}}},
      {"aws_prefix_in_capitals",
       "aWQgQUtJQVhZWjEyMw",
       "[OBFUSCATED_1]",
       {{&kObfuscated, "aWQgQUtJQVhZWjEyMw"}}},
      {"shared_key_beginning",
       "a2V5IHNrLWFiYzEy",
       "[OBFUSCATED_1]",
       {{&kObfuscated, "a2V5IHNrLWFiYzEy"}}},
      {"bearer", "QmVhcmVyIHRvazEyMw", "[OBFUSCATED_1]", {{&kObfuscated, "QmVhcmVyIHRvazEyMw"}}},
      {"hides_an_ahv_number",
       "NzU2LjEyMzQuNTY3OC45Nw",
       "[OBFUSCATED_1]",
       {{&kObfuscated, "NzU2LjEyMzQuNTY3OC45Nw"}}},
      {"hides_an_iban",
       "R0I4MldFU1QxMjM0NTY5ODc2NTQzMg",
       "[OBFUSCATED_1]",
       {{&kObfuscated, "R0I4MldFU1QxMjM0NTY5ODc2NTQzMg"}}},
      {"invalid_utf8_around_the_word",
       "//5zZWNyZXT/",
       "[OBFUSCATED_1]",
       {{&kObfuscated, "//5zZWNyZXT/"}}},
      {"invalid_utf8_only", "//79/Pv6+fj3", "//79/Pv6+fj3", {}},
      {"no_trigger", "aGVsbG8gd29ybGQh", "aGVsbG8gd29ybGQh", {}},
      {"eleven_characters", "cGFzc3dvcmQ", "cGFzc3dvcmQ", {}},
  });
}

TEST(StructuredTokenScrub, Ibans) {
  const std::string gb = "GB82 WEST 1234 5698 7654 32";
  expect_scrubs({
      {"grouped", "IBAN " + gb, "IBAN [IBAN_1]", {{&kIban, gb}}},
      {"hyphens",
       "GB82-WEST-1234-5698-7654-32",
       "[IBAN_1]",
       {{&kIban, "GB82-WEST-1234-5698-7654-32"}}},
      {"compact_lower_case",
       "gb82west12345698765432",
       "[IBAN_1]",
       {{&kIban, "gb82west12345698765432"}}},
      {"no_break_spaces",
       "GB82\u00A0WEST\u00A01234\u00A05698\u00A07654\u00A032",
       "[IBAN_1]",
       {{&kIban, gb}}},
      {"trailing_group_cut_back", gb + " ZZ", "[IBAN_1] ZZ", {{&kIban, gb}}},
      {"bic_cut_back",
       "CH93 0076 2011 6238 5295 7 UBSWCHZH80A",
       "[IBAN_1] UBSWCHZH80A",
       {{&kIban, "CH93 0076 2011 6238 5295 7"}}},
      {"card_digits_inside_lose",
       "CH19 8203 0920 9931 9038 9",
       "[IBAN_1]",
       {{&kIban, "CH19 8203 0920 9931 9038 9"}}},
      {"region_of_42_bytes",
       "GB82    WEST    1234    5698    7654    32",
       "[IBAN_1]",
       {{&kIban, "GB82    WEST    1234    5698    7654    32"}}},
      {"region_past_42_bytes",
       "GB82     WEST     1234     5698     7654     32",
       "GB82     WEST     1234     5698     7654     32",
       {}},
      {"letter_before", "XGB82WEST12345698765432", "XGB82WEST12345698765432", {}},
      {"bad_check_digits", "GB82 WEST 1234 5698 7654 33", "GB82 WEST 1234 5698 7654 33", {}},
  });
}

TEST(StructuredTokenScrub, CardNumbers) {
  expect_scrubs({
      {"spaces", "4111 1111 1111 1111", "[CARD_1]", {{&kCard, "4111 1111 1111 1111"}}},
      {"hyphens", "4111-1111-1111-1111", "[CARD_1]", {{&kCard, "4111-1111-1111-1111"}}},
      {"compact", "4111111111111111", "[CARD_1]", {{&kCard, "4111111111111111"}}},
      {"thirteen_digits", "Visa 4222222222222.", "Visa [CARD_1].", {{&kCard, "4222222222222"}}},
      {"longest_passing_end",
       "4111 1111 1111 1111 5",
       "[CARD_1] 5",
       {{&kCard, "4111 1111 1111 1111"}}},
      {"beats_the_phone_it_contains",
       "0041 7912 3456 7894",
       "[CARD_1]",
       {{&kCard, "0041 7912 3456 7894"}}},
      {"all_digits_equal", "0000 0000 0000 0000", "0000 0000 0000 0000", {}},
      {"luhn_fails", "4111 1111 1111 1112", "4111 1111 1111 1112", {}},
      {"double_space_breaks_the_number", "4111  1111 1111 1111", "4111  1111 1111 1111", {}},
  });
}

TEST(StructuredTokenScrub, PhoneNumbers) {
  expect_scrubs({
      {"plus_and_groups",
       "Call +41 79 123 45 67",
       "Call [PHONE_1]",
       {{&kPhone, "+41 79 123 45 67"}}},
      {"trunk_zero_in_brackets",
       "+41 (0)79 123 45 67",
       "[PHONE_1]",
       {{&kPhone, "+41 (0)79 123 45 67"}}},
      {"double_zero", "0041 79 123 45 67", "[PHONE_1]", {{&kPhone, "0041 79 123 45 67"}}},
      {"dots_and_hyphens", "+41-79-123.45.67.", "[PHONE_1].", {{&kPhone, "+41-79-123.45.67"}}},
      {"plus_after_a_letter", "tel+41791234567", "tel[PHONE_1]", {{&kPhone, "+41791234567"}}},
      {"digits_beyond_fifteen",
       "+41 79 123 45 67 89 00 2",
       "[PHONE_1] 2",
       {{&kPhone, "+41 79 123 45 67 89 00"}}},
      {"seven_digits", "call +1234567 now", "call +1234567 now", {}},
      {"sixteen_unbroken_digits", "+4179123456789010", "+4179123456789010", {}},
      {"double_zero_after_a_digit", "10041 79 123 45 67", "10041 79 123 45 67", {}},
      {"next_to_a_statute",
       "Art. 41 OR, +41 44 123 45 67",
       "Art. 41 OR, [PHONE_1]",
       {{&kPhone, "+41 44 123 45 67"}},
       {"Art. 41 OR"}},
      {"overlapping_a_statute",
       "BGE 145 III 0041 79 123 45 67",
       "BGE 145 III 0041 79 123 45 67",
       {},
       {"BGE 145 III 0041"}},
  });
}

}  // namespace
}  // namespace quivra_core
