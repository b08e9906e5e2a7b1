#pragma once

#include <string_view>

namespace quivra_desktop_lib::tiers {

// The engine's kind for a free-form entity label of a model: one of EMAIL, PHONE, IBAN, AHV, UID,
// PASSPORT, DATE, PERSON, ORG, ADDRESS, MEDICAL, CASE_ID, PII (the returned view is one of these
// constants). The label is trimmed of white space and ASCII-lower-cased, then tested for telling
// parts ("mail", "phone", "iban", ...) in a fixed order; also inside longer words, so "hotel"
// reads as a phone. Pure.
[[nodiscard]] std::string_view map_ner_label_to_kind(std::string_view label);

}  // namespace quivra_desktop_lib::tiers
