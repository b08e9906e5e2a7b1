#include <gtest/gtest.h>

#include <string>

#include "quivra_core/engine.hpp"
#include "scrub_test_support.hpp"

namespace quivra_core {
namespace {

using testing::external;
using testing::kEncoded;
using testing::kGazetteer;
using testing::kKeychain;
using testing::kPem;
using testing::ScrubCase;
using testing::SpanRow;
using testing::with_gazetteer;
using testing::with_secrets;

SpanRow secret(const char* placeholder, std::size_t start, std::size_t end) {
  return {placeholder, "SECRET", "L3", kKeychain, start, end};
}
SpanRow encoded(std::size_t start, std::size_t end) {
  return {"[OBFUSCATED_1]", "OBFUSCATED", "L1", kEncoded, start, end};
}
SpanRow pem(const char* placeholder, std::size_t start, std::size_t end) {
  return {placeholder, "SECRET", "L3", kPem, start, end};
}
SpanRow org(const char* placeholder, std::size_t start, std::size_t end) {
  return {placeholder, "ORG", "L3", kGazetteer, start, end};
}

TEST(KnownSecrets, ExactAndEncodedOccurrences) {
  // "YWI6VHIwdWI0ZG9yJjN4eXo=" is the base64 of "ab:" followed by the secret.
  const std::string pw = "Tr0ub4dor&3xyz";
  const ScrubCase cases[] = {
      {"seven_bytes_skipped", "x abcdefg y", with_secrets({"abcdefg"}), {}, "x abcdefg y"},
      {"padding_does_not_count", "x abcdefg y", with_secrets({"   abcdefg  "}), {}, "x abcdefg y"},
      {"eight_bytes_matched",
       "x abcdefgh y",
       with_secrets({" abcdefgh\t"}),
       {},
       "x [SECRET_1] y",
       {secret("[SECRET_1]", 2, 10)}},
      {"back_to_back_occurrences",
       "pw " + pw + pw,
       with_secrets({pw}),
       {},
       "pw [SECRET_1][SECRET_1]",
       {secret("[SECRET_1]", 3, 17), secret("[SECRET_1]", 17, 31)}},
      {"other_letter_case_not_found", "TR0UB4DOR&3XYZ", with_secrets({pw}), {}, "TR0UB4DOR&3XYZ"},
      {"keys_keep_their_case",
       "AbCdEfGh12 abcdefgh12",
       with_secrets({"AbCdEfGh12", "abcdefgh12"}),
       {},
       "[SECRET_1] [SECRET_2]",
       {secret("[SECRET_1]", 0, 10), secret("[SECRET_2]", 11, 21)}},
      {"base64_run_with_padding",
       "Authorization: Basic YWI6VHIwdWI0ZG9yJjN4eXo=\nnext",
       with_secrets({pw}),
       {},
       "Authorization: Basic [OBFUSCATED_1]\nnext",
       {encoded(21, 45)}},
      {"leading_equals_not_widened",
       "token=YWI6VHIwdWI0ZG9yJjN4eXo=;",
       with_secrets({pw}),
       {},
       "token=[OBFUSCATED_1];",
       {encoded(6, 30)}},
      {"one_run_holding_two_fragments",
       "b64:YWI6VHIwdWI0ZG9yJjN4eXogYW5kIGFnYWluIFRyMHViNGRvciYzeHl6 end",
       with_secrets({pw}),
       {},
       "b64:[OBFUSCATED_1] end",
       {encoded(4, 60)}},
      {"percent_encoded",
       "GET /login?pw=p%40ss%20word%21x&u=1",
       with_secrets({"p@ss word!x"}),
       {},
       "GET /login?pw=[OBFUSCATED_1]&u=1",
       {encoded(14, 31)}},
      {"inside_a_statute_dropped",
       "Art. 47 BankG",
       with_secrets({"47 BankG"}),
       {},
       "Art. 47 BankG",
       {},
       {"Art. 47 BankG"}},
      {"overlapping_a_statute_kept",
       "Art. 47 BankG-Token-991",
       with_secrets({"BankG-Token-991"}),
       {},
       "Art. 47 [SECRET_1]",
       {secret("[SECRET_1]", 8, 23)},
       {"Art. 47 BankG"}},
      // Capped at 82, the wider external finding cannot displace the secret it contains.
      {"external_cannot_displace",
       "pw " + pw + "!",
       with_secrets({pw}),
       {external("PII", 0, 18, 95)},
       "pw [SECRET_1]!",
       {secret("[SECRET_1]", 3, 17)}},
  };
  testing::run_cases(cases);
}

TEST(PrivateKeyBlocks, BlocksAndTheirEnds) {
  const std::string cert = "-----BEGIN CERTIFICATE-----\nMIIBcert\n-----END CERTIFICATE-----\n";
  const std::string key = "-----BEGIN PRIVATE KEY-----\nMIIEkey\n-----END PRIVATE KEY-----";
  const std::string openssh =
      "-----BEGIN OPENSSH PRIVATE KEY-----\nb1\n-----END OPENSSH PRIVATE KEY-----";
  std::string markers;
  for (int i = 0; i < 1000; ++i) markers += "-----BEGIN ";
  const EngineConfig config;
  const ScrubCase cases[] = {
      {"certificate_then_key",
       "pem:\n" + cert + key + "\nbye",
       config,
       {},
       "pem:\n" + cert + "[SECRET_1]\nbye",
       {pem("[SECRET_1]", 68, 129)}},
      {"missing_end_marker",
       "a\n-----BEGIN RSA PRIVATE KEY-----\nAAAA\n",
       config,
       {},
       "a\n[SECRET_1]",
       {pem("[SECRET_1]", 2, 39)}},
      {"end_line_without_ending",
       "-----BEGIN EC PRIVATE KEY-----\nAAAA\n-----END EC KEY-----\nafter",
       config,
       {},
       "[SECRET_1]",
       {pem("[SECRET_1]", 0, 62)}},
      {"pgp_block",
       "x -----BEGIN PGP PRIVATE KEY BLOCK-----\nlQ\n-----END PGP PRIVATE KEY BLOCK----- tail",
       config,
       {},
       "x [SECRET_1] tail",
       {pem("[SECRET_1]", 2, 78)}},
      {"two_blocks",
       openssh + "\n" +
           "-----BEGIN OPENSSH PRIVATE KEY-----\nb2\n"
           "-----END OPENSSH PRIVATE KEY-----\n",
       config,
       {},
       "[SECRET_1]\n[SECRET_2]\n",
       {pem("[SECRET_1]", 0, 72), pem("[SECRET_2]", 73, 145)}},
      {"public_key_only",
       "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----",
       config,
       {},
       "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----"},
      {"ending_before_the_marker",
       "PRIVATE KEY----- -----BEGIN X\nbody",
       config,
       {},
       "PRIVATE KEY----- -----BEGIN X\nbody"},
      {"many_markers_on_one_line", markers, config, {}, markers},
      {"many_markers_then_ending",
       markers + "PRIVATE KEY-----",
       config,
       {},
       "[SECRET_1]",
       {pem("[SECRET_1]", 0, markers.size() + 16)}},
  };
  testing::run_cases(cases);
}

TEST(GazetteerTerms, WholeWordsInAnyCase) {
  const ScrubCase cases[] = {
      {"whole_words_only",
       "ACME, Acmeo and acme-x",
       with_gazetteer({"Acme"}),
       {},
       "[ORG_1], Acmeo and [ORG_1]-x",
       {org("[ORG_1]", 0, 4), org("[ORG_1]", 16, 20)}},
      {"two_bytes_skipped", "AB AB", with_gazetteer({" AB "}), {}, "AB AB"},
      {"term_trimmed", "Acme", with_gazetteer({"  Acme\n"}), {}, "[ORG_1]", {org("[ORG_1]", 0, 4)}},
      {"several_terms",
       "Projekt Edelweiss by ACME",
       with_gazetteer({"Acme", "Projekt Edelweiss"}),
       {},
       "[ORG_1] by [ORG_2]",
       {org("[ORG_1]", 0, 17), org("[ORG_2]", 21, 25)}},
  };
  testing::run_cases(cases);
}

TEST(EngineConfigDefaults, ScrubsTheSampleTerms) {
  const EngineConfig config = EngineConfig::defaults();
  EXPECT_EQ(config.mode, 1);
  EXPECT_TRUE(config.generalise);
  EXPECT_TRUE(config.tier1_detectors);
  EXPECT_TRUE(config.known_secrets.empty());
  ASSERT_EQ(config.gazetteer_terms.size(), 2u);
  const std::string text = config.gazetteer_terms[0] + " / " + config.gazetteer_terms[1];
  vault::SessionVault vault;
  const SanitizeOutcome outcome = sanitize(text, config, vault);
  EXPECT_EQ(outcome.sanitized_text.view(), "[ORG_1] / [ORG_2]");
}

}  // namespace
}  // namespace quivra_core
