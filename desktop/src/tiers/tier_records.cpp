/*
 * Writes the tier records as JSON objects whose keys come out in the order they are assigned,
 * because ordered_json keeps insertion order. Each writer starts from an empty object, so a reused
 * target loses its old keys. Nested telemetry goes through the same overloads by argument lookup,
 * and to_compact_json turns any of the results into one line of text.
 */
#include "tiers/tier_records.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

// An absent optional becomes JSON null instead of a missing key, so the front end always finds
// every field.
nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const TierConfig& config) {
  out = nlohmann::ordered_json::object();
  out["tier1PrimeEnabled"] = config.tier1_prime_enabled;
  out["tier2GlinerEnabled"] = config.tier2_gliner_enabled;
  out["tier3LlmEnabled"] = config.tier3_llm_enabled;
  out["tier3Backend"] = config.tier3_backend;
  out["tier3OllamaModel"] = optional_text(config.tier3_ollama_model);
  out["tier2Port"] = config.tier2_port;
}

void to_json(nlohmann::ordered_json& out, const TierRunTelemetry& telemetry) {
  out = nlohmann::ordered_json::object();
  out["tier"] = telemetry.tier;
  out["name"] = telemetry.name;
  out["executed"] = telemetry.executed;
  out["status"] = telemetry.status;
  out["engineDetail"] = telemetry.engine_detail;
  out["elapsedUs"] = telemetry.elapsed_us;
  out["candidatesFound"] = telemetry.candidates_found;
  out["acceptedSpans"] = telemetry.accepted_spans;
  out["note"] = optional_text(telemetry.note);
}

void to_json(nlohmann::ordered_json& out, const TierExecutionTrace& trace) {
  out = nlohmann::ordered_json::object();
  out["totalElapsedUs"] = trace.total_elapsed_us;
  // Each tier goes through the TierRunTelemetry overload, so the trace holds three nested objects.
  out["tier1"] = trace.tier1;
  out["tier2"] = trace.tier2;
  out["tier3"] = trace.tier3;
}

void to_json(nlohmann::ordered_json& out, const TierRuntimeStatus& status) {
  out = nlohmann::ordered_json::object();
  out["tier1AlwaysOn"] = status.tier1_always_on;
  out["tier1Enabled"] = status.tier1_enabled;
  out["tier2Enabled"] = status.tier2_enabled;
  out["tier2GlinerServerLive"] = status.tier2_gliner_server_live;
  out["tier2ActiveLabel"] = status.tier2_active_label;
  out["tier3Enabled"] = status.tier3_enabled;
  out["tier3Backend"] = status.tier3_backend;
  out["tier3Lfm3Live"] = status.tier3_lfm3_live;
  out["tier3Gemma4Live"] = status.tier3_gemma4_live;
  out["tier3OllamaLive"] = status.tier3_ollama_live;
  out["tier3OllamaModels"] = status.tier3_ollama_models;
  out["tier3ActiveLabel"] = status.tier3_active_label;
  out["tier3ActiveModel"] = optional_text(status.tier3_active_model);
}

std::string to_compact_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quivra_desktop_lib::tiers
