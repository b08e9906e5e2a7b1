#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quivra_core/engine.hpp"

namespace quivra_desktop_lib::tiers {

// The engine's kind for a free-form entity label of a model: one of EMAIL, PHONE, IBAN, AHV, UID,
// PASSPORT, DATE, PERSON, ORG, ADDRESS, MEDICAL, CASE_ID, PII (the returned view is one of these
// constants). The label is trimmed of white space and ASCII-lower-cased, then tested for telling
// parts ("mail", "phone", "iban", ...) in a fixed order; also inside longer words, so "hotel"
// reads as a phone. Pure.
[[nodiscard]] std::string_view map_ner_label_to_kind(std::string_view label);

// The labels of the findings of one reply: one shared record per kind, all with the reply's
// source and detector.
class ReplyLabels {
 public:
  ReplyLabels(std::string_view source, std::string_view detector)
      : source_(source), detector_(detector) {}

  // The record for `kind`, made on its first use.
  [[nodiscard]] const std::shared_ptr<const quivra_core::ExternalLabels>& of(std::string_view kind);

 private:
  std::string source_;
  std::string detector_;
  // A reply names a handful of kinds.
  std::vector<std::shared_ptr<const quivra_core::ExternalLabels>> made_;
};

}  // namespace quivra_desktop_lib::tiers
