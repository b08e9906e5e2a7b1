/*
 * Maps a model's free-form entity label onto one of the engine's fixed kinds by lower-casing it
 * and testing for telling substrings in a fixed priority order. ReplyLabels hands out one shared
 * labels record per kind for a reply, building each record on first request with the reply's
 * source and detector. Findings of the same kind in one reply therefore point at the same record.
 */
#include "tiers/ner_labels.hpp"

#include <initializer_list>
#include <string>

#include "quivra_core/unicode.hpp"

namespace quivra_desktop_lib::tiers {

std::string_view map_ner_label_to_kind(std::string_view label) {
  // Only ASCII 'A'–'Z' are lowered below. Bytes of other characters are kept as they are, so a
  // non-ASCII label matches only through its ASCII parts.
  std::string lowered(quivra_core::unicode::trim_white_space(label));
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  const auto contains_any = [&](std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
      if (lowered.find(part) != std::string::npos) return true;
    }
    return false;
  };
  // First match wins: "bank_account" is an IBAN before "bank" makes it an organisation, and
  // "medical_id" medical before "id" makes it a case number.
  if (contains_any({"email", "mail"})) return "EMAIL";
  if (contains_any({"phone", "mobile", "tel"})) return "PHONE";
  if (contains_any({"iban", "bank_account", "account_number"})) return "IBAN";
  if (contains_any({"ahv", "national_id", "ssn", "social_security"})) return "AHV";
  if (contains_any({"tax_id", "uid", "vat"})) return "UID";
  if (contains_any({"passport"})) return "PASSPORT";
  // "dob" must be the whole label, because as a part it would also match inside unrelated words.
  if (contains_any({"date_of_birth", "birth"}) || lowered == "dob") return "DATE";
  if (contains_any({"person", "name", "client"})) return "PERSON";
  if (contains_any({"org", "company", "bank"})) return "ORG";
  if (contains_any({"addr", "street", "loc", "city"})) return "ADDRESS";
  if (contains_any({"med", "diag", "health"})) return "MEDICAL";
  // "id" is a bare substring tried last, so it catches what nothing above claimed. Traced example:
  // "customer_id" misses every earlier test, contains "id" and becomes CASE_ID.
  if (contains_any({"case", "dossier", "account", "id"})) return "CASE_ID";
  // Any label with none of the parts, including a blank one, falls back to the generic kind.
  return "PII";
}

// The search is a linear scan, which suits the few kinds a reply names. The returned reference
// points into made_, so it is valid only until a later call adds a new kind and the vector may
// reallocate.
const std::shared_ptr<const quivra_core::ExternalLabels>& ReplyLabels::of(std::string_view kind) {
  for (const auto& labels : made_) {
    if (labels->kind == kind) return labels;
  }
  // emplace_back returns a reference to the new element, which is returned directly.
  return made_.emplace_back(
      quivra_core::make_external_labels(std::string(kind), source_, detector_));
}

}  // namespace quivra_desktop_lib::tiers
