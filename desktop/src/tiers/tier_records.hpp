#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "quivra_core/engine.hpp"

// Value records of the tier layer: the user's tier settings, what each tier did in one scrub, the
// live status of the local engines, and the Tier 2/3 findings carried from the unlocked half of a
// split scrub to the locked one. The first four are written as JSON for the front end and never
// read back.
namespace quivra_desktop_lib::tiers {

inline constexpr const char* kTier1Name = "Tier 1 \u00B7 Prime Deterministic Core";
inline constexpr const char* kTier2Name = "Tier 2 \u00B7 GLiNER2 / Local NER";
inline constexpr const char* kTier3Name = "Tier 3 \u00B7 Local Semantic LLM";

// The user's tier settings; one lives in the desktop state, each scrub works on a copy.
struct TierConfig {
  bool tier1_prime_enabled = true;
  bool tier2_gliner_enabled = true;
  bool tier3_llm_enabled = false;
  // "auto", "lfm3", "gemma4" or "ollama", compared byte for byte; anything else acts as "auto".
  std::string tier3_backend = "auto";
  std::optional<std::string> tier3_ollama_model;
  std::uint16_t tier2_port = 8192;
};

// What one tier did in one scrub.
struct TierRunTelemetry {
  std::uint8_t tier = 0;
  std::string name;
  bool executed = false;
  // "ran", "disabled", "skipped_hot_loop" or "offline".
  std::string status;
  std::string engine_detail;
  std::uint64_t elapsed_us = 0;
  std::uint64_t candidates_found = 0;
  // "{placeholder} · {kind}" per redaction of this tier that reached the output; never a value.
  std::vector<std::string> accepted_spans;
  std::optional<std::string> note;
};

// The per-scrub trace.
struct TierExecutionTrace {
  std::uint64_t total_elapsed_us = 0;
  TierRunTelemetry tier1;
  TierRunTelemetry tier2;
  TierRunTelemetry tier3;
};

// Which local engines answer now and the labels the front end shows.
struct TierRuntimeStatus {
  bool tier1_always_on = false;
  bool tier1_enabled = false;
  bool tier2_enabled = false;
  bool tier2_gliner_server_live = false;
  std::string tier2_active_label;
  bool tier3_enabled = false;
  std::string tier3_backend;
  bool tier3_lfm3_live = false;
  bool tier3_gemma4_live = false;
  bool tier3_ollama_live = false;
  std::vector<std::string> tier3_ollama_models;
  std::string tier3_active_label;
  // Absent when the selected backend is not live.
  std::optional<std::string> tier3_active_model;
};

// Tier 2 findings, then Tier 3 findings, with their telemetry (empty `accepted_spans`), collected
// without the state lock and consumed by the locked finalisation. Move-only, so the hand-over
// never copies.
struct PrecomputedExternalSpans {
  std::vector<quivra_core::ExternalSpan> spans;
  TierRunTelemetry tier2;
  TierRunTelemetry tier3;
  // Set only in fail-closed mode when the Tier 3 audit flagged a sensitive clause.
  std::optional<std::string> fail_closed_reason;

  PrecomputedExternalSpans() = default;
  PrecomputedExternalSpans(const PrecomputedExternalSpans&) = delete;
  PrecomputedExternalSpans& operator=(const PrecomputedExternalSpans&) = delete;
  PrecomputedExternalSpans(PrecomputedExternalSpans&&) noexcept = default;
  PrecomputedExternalSpans& operator=(PrecomputedExternalSpans&&) noexcept = default;
  ~PrecomputedExternalSpans() = default;
};

// JSON writers (found by nlohmann through argument lookup, so `ordered_json j = record;` works).
// Every key is written, in the front end's order; an absent optional is null. Never throw.
void to_json(nlohmann::ordered_json& out, const TierConfig& config);
void to_json(nlohmann::ordered_json& out, const TierRunTelemetry& telemetry);
void to_json(nlohmann::ordered_json& out, const TierExecutionTrace& trace);
void to_json(nlohmann::ordered_json& out, const TierRuntimeStatus& status);

// Compact text of a JSON value (no white space). Invalid UTF-8 in a string is written as U+FFFD
// instead of throwing.
[[nodiscard]] std::string to_compact_json(const nlohmann::ordered_json& value);

}  // namespace quivra_desktop_lib::tiers
