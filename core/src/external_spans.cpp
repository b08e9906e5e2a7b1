/*
 * Imports findings from outside detectors into the candidate list, swapping each finding's
 * caller-owned labels for a record in a compile-time table. Kind, source and detector strings are
 * each reduced to an index, and engine_labels combines the three into one table slot. Spans that
 * are unlabelled, empty, out of range or that cut through a UTF-8 character are dropped.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "pipeline_stages.hpp"
#include "quivra_core/unicode.hpp"

namespace quivra_core::pipeline {
namespace {

// No outside finding gets a priority above this, however high it proposes.
constexpr std::uint8_t kExternalPriorityCap = 82;

// Kinds an outside detector may propose (anything else is imported as PII), and the layers and
// validators its source and detector map onto. Labels always point at these constants, never at
// the caller's strings.
constexpr std::array<std::string_view, 14> kKinds = {
    "ORG",    "AHV",    "UID",     "IBAN",    "DATE",    "EMAIL",    "PHONE",
    "PERSON", "SECRET", "ADDRESS", "MEDICAL", "CASE_ID", "PASSPORT", "PII"};
constexpr std::array<std::string_view, 7> kLayers = {
    "T2 · GLiNER2", "T2 · NER", "T3 · LFM3", "T3 · Gemma4", "T3 · Ollama", "T3 · LLM", "L4"};
constexpr std::array<std::string_view, 9> kValidators = {"GLiNER2-PII Local ONNX",
                                                         "Tier-2 Multilingual Address NER",
                                                         "Tier-2 Legal-Entity Org NER",
                                                         "Tier-2 Contextual Person NER",
                                                         "Tier-2 Dossier/Account ID NER",
                                                         "Tier-3 Local LLM (LFM3)",
                                                         "Tier-3 Local LLM (Gemma 4)",
                                                         "Tier-3 Local Semantic LLM",
                                                         "Local Neural NER"};

// Every combination of the three, so a candidate points at one constant record like any other.
constexpr auto kExternalLabels = [] {
  // 14 kinds × 7 layers × 9 validators gives 882 records, laid out kind first, then layer, then
  // validator.
  std::array<FindingLabels, kKinds.size() * kLayers.size() * kValidators.size()> all{};
  std::size_t i = 0;
  for (const std::string_view kind : kKinds) {
    for (const std::string_view layer : kLayers) {
      for (const std::string_view validator : kValidators) all[i++] = {kind, layer, validator};
    }
  }
  return all;
}();

// The loop stops before the last entry, "PII", which is also the fallback: an unknown kind such as
// "ACCOUNT" maps to index 13.
std::size_t kind_index(std::string_view proposed) noexcept {
  for (std::size_t i = 0; i + 1 < kKinds.size(); ++i) {
    if (proposed == kKinds[i]) return i;
  }
  return kKinds.size() - 1;
}

// Order matters: "T2 · GLiNER2" also starts with "T2" but must reach index 0 first, and a source
// that matches nothing lands on "L4".
std::size_t layer_index(std::string_view source) noexcept {
  if (source.find("GLiNER2") != std::string_view::npos) return 0;
  if (source.starts_with("T2")) return 1;
  if (source.find("LFM3") != std::string_view::npos) return 2;
  if (source.find("Gemma4") != std::string_view::npos) return 3;
  if (source.find("Ollama") != std::string_view::npos) return 4;
  if (source.starts_with("T3")) return 5;
  return 6;
}

// The first matching substring wins, so a detector naming both "Org" and "Person" maps to the Org
// validator.
std::size_t validator_index(std::string_view detector) noexcept {
  const auto has = [detector](std::string_view part) {
    return detector.find(part) != std::string_view::npos;
  };
  if (has("GLiNER2")) return 0;
  if (has("Address")) return 1;
  if (has("Org")) return 2;
  if (has("Person")) return 3;
  if (has("Dossier")) return 4;
  if (has("LFM3")) return 5;
  if (has("gemma") || has("Gemma")) return 6;
  if (has("Local LLM")) return 7;
  return 8;
}

const FindingLabels& engine_labels(const ExternalLabels& labels) noexcept {
  const std::size_t kind = kind_index(labels.kind);
  const std::size_t layer = layer_index(labels.source);
  const std::size_t validator = validator_index(labels.detector);
  // Example: kind "AHV" (1), source "T3 · Gemma4" (3) and a detector containing "GLiNER2" (0) give
  // (1 × 7 + 3) × 9 + 0 = 90.
  return kExternalLabels[(kind * kLayers.size() + layer) * kValidators.size() + validator];
}

}  // namespace

void import_external_spans(std::string_view text, std::span<const ExternalSpan> spans,
                           CandidateList& out) {
  // Findings come in runs that share their labels; those are mapped once per run.
  const ExternalLabels* mapped_from = nullptr;
  const FindingLabels* mapped = nullptr;
  for (const ExternalSpan& span : spans) {
    // Unlabelled, empty or reversed spans, and spans ending past the text, are skipped, not
    // clamped.
    if (span.labels == nullptr || span.start >= span.end || span.end > text.size()) continue;
    if (!unicode::is_char_boundary(text, span.start) ||
        !unicode::is_char_boundary(text, span.end)) {
      continue;
    }
    // The cache compares addresses, not contents: only consecutive spans sharing one labels object
    // reuse the mapping.
    if (span.labels.get() != mapped_from) {
      mapped_from = span.labels.get();
      mapped = &engine_labels(*mapped_from);
    }
    out.add(span.start, span.end, *mapped, std::min(span.priority, kExternalPriorityCap));
  }
}

}  // namespace quivra_core::pipeline
