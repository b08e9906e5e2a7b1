/*
 * Tests map_ner_label_to_kind, which turns free-form entity labels into the app's kinds. The first
 * table fixes trimming, including no-break spaces, case-insensitive matching and rule order. The
 * second checks that every label in kTier2Labels maps to the kind it is meant to yield.
 */
#include "tiers/ner_labels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tiers/gliner_client.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

TEST(MapNerLabelToKind, FirstMatchingRuleWins) {
  struct Case {
    const char* name;
    std::string label;
    std::string kind;
  };
  // Matching is by substring, so "hotel" comes out PHONE. "dob" must match whole, so "dobs" falls
  // through to PII, as do the empty label and unmatched words.
  const std::vector<Case> cases = {
      {"words_and_capitals", "Full Name", "PERSON"},
      {"white_space_trimmed", " \u00A0EMAIL_ADDRESS\t", "EMAIL"},
      {"inside_a_longer_word", "hotel", "PHONE"},
      {"username_reads_as_name", "username", "PERSON"},
      {"bank_account_before_bank", "bank_account", "IBAN"},
      {"medical_before_id", "medical_id", "MEDICAL"},
      {"patient_id", "patient_id", "CASE_ID"},
      {"nationality_matches_nothing", "nationality", "PII"},
      {"dob_exactly", "dob", "DATE"},
      {"dobs_is_not_dob", "dobs", "PII"},
      {"empty", "", "PII"},
      {"mixed_case_inside", "PassportNo", "PASSPORT"},
      {"social_security", "Social_Security_Number", "AHV"},
      {"vat_number", "VAT", "UID"},
      {"city", "City", "ADDRESS"},
      {"diagnosis", "Diagnosis", "MEDICAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map_ner_label_to_kind(c.label), c.kind);
  }
}

TEST(MapNerLabelToKind, LabelsAskedOfTheSidecar) {
  const std::vector<std::string> kinds = {"PERSON", "PERSON",   "ORG",  "ADDRESS", "ADDRESS",
                                          "EMAIL",  "PHONE",    "IBAN", "IBAN",    "IBAN",
                                          "AHV",    "PASSPORT", "DATE", "UID"};
  // The counts must agree, so adding a label to kTier2Labels needs its expected kind added here.
  ASSERT_EQ(kinds.size(), kTier2Labels.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kTier2Labels[i]);
    EXPECT_EQ(map_ner_label_to_kind(kTier2Labels[i]), kinds[i]);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
