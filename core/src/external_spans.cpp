#include <algorithm>
#include <array>
#include <string_view>

#include "pipeline_stages.hpp"
#include "quivra_core/unicode.hpp"

namespace quivra_core::pipeline {
namespace {

constexpr std::uint8_t kExternalPriorityCap = 82;

// Kinds an outside detector may propose; anything else is imported as PII. The returned view
// always points at one of these constants, never at the caller's string.
std::string_view engine_kind(std::string_view proposed) noexcept {
  constexpr std::array<std::string_view, 13> kKinds = {
      "ORG",    "AHV",    "UID",     "IBAN",    "DATE",    "EMAIL",   "PHONE",
      "PERSON", "SECRET", "ADDRESS", "MEDICAL", "CASE_ID", "PASSPORT"};
  for (const std::string_view kind : kKinds) {
    if (proposed == kind) return kind;
  }
  return "PII";
}

std::string_view engine_layer(std::string_view source) noexcept {
  if (source.find("GLiNER2") != std::string_view::npos) return "T2 · GLiNER2";
  if (source.starts_with("T2")) return "T2 · NER";
  if (source.find("LFM3") != std::string_view::npos) return "T3 · LFM3";
  if (source.find("Gemma4") != std::string_view::npos) return "T3 · Gemma4";
  if (source.find("Ollama") != std::string_view::npos) return "T3 · Ollama";
  if (source.starts_with("T3")) return "T3 · LLM";
  return "L4";
}

std::string_view engine_validator(std::string_view detector) noexcept {
  const auto has = [detector](std::string_view part) {
    return detector.find(part) != std::string_view::npos;
  };
  if (has("GLiNER2")) return "GLiNER2-PII Local ONNX";
  if (has("Address")) return "Tier-2 Multilingual Address NER";
  if (has("Org")) return "Tier-2 Legal-Entity Org NER";
  if (has("Person")) return "Tier-2 Contextual Person NER";
  if (has("Dossier")) return "Tier-2 Dossier/Account ID NER";
  if (has("LFM3")) return "Tier-3 Local LLM (LFM3)";
  if (has("gemma") || has("Gemma")) return "Tier-3 Local LLM (Gemma 4)";
  if (has("Local LLM")) return "Tier-3 Local Semantic LLM";
  return "Local Neural NER";
}

}  // namespace

void import_external_spans(std::string_view text, std::span<const ExternalSpan> spans,
                           CandidateList& out) {
  // Growing the list moves every candidate already in it; make room once.
  out.reserve(out.size() + spans.size());
  for (const ExternalSpan& span : spans) {
    if (span.start >= span.end || span.end > text.size()) continue;
    if (!unicode::is_char_boundary(text, span.start) ||
        !unicode::is_char_boundary(text, span.end)) {
      continue;
    }
    out.push_back(make_candidate(text, span.start, span.end, engine_kind(span.kind),
                                 engine_layer(span.source), engine_validator(span.detector),
                                 std::min(span.priority, kExternalPriorityCap)));
  }
}

}  // namespace quivra_core::pipeline
