/*
 * Defines the three-engine catalogue, maps ids to slot positions and turns status records into
 * ordered JSON for the front end. engine_catalogue fixes the slot order (GLiNER2, LFM3 on MLX,
 * Ollama) that slot_index and the overview fields depend on. to_json passes every text field
 * through UTF-8 repair, so building the JSON does not fail on bad bytes.
 */
#include "engines/engine_status.hpp"

#include "support/utf8.hpp"

namespace quivra_desktop_lib::engines {

std::string_view phase_name(EnginePhase phase) noexcept {
  switch (phase) {
    case EnginePhase::not_installed:
      return "not_installed";
    case EnginePhase::installing:
      return "installing";
    case EnginePhase::starting:
      return "starting";
    case EnginePhase::running:
      return "running";
    case EnginePhase::stopped:
      return "stopped";
    case EnginePhase::error:
      return "error";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "error";
}

std::array<EngineUnitStatus, 3> engine_catalogue(const LoopbackPorts& ports) {
  std::array<EngineUnitStatus, 3> slots;
  slots[0].id = kGliner2Id;
  slots[0].title = "GLiNER2-PII Multilingual NER";
  slots[0].model_repo = "fastino/gliner2-privacy-filter-PII-multi";
  slots[0].size_hint = "~420 MB";
  slots[0].port = ports.gliner2;
  slots[1].id = kLfm3MlxId;
  slots[1].title = "LiquidAI LFM3-1.7B (MLX 4-bit)";
  slots[1].model_repo = "LiquidAI/LFM3-1.7B-MLX-4bit";
  slots[1].size_hint = "~0.97 GB";
  slots[1].port = ports.lfm3;
  slots[2].id = kOllamaLfm3Id;
  slots[2].title = "Ollama LFM3 (127.0.0.1:" + std::to_string(ports.ollama) + ")";
  slots[2].model_repo = "lfm3";
  slots[2].size_hint = "~1.1 GB";
  slots[2].port = ports.ollama;
  return slots;
}

std::size_t slot_index(std::string_view id) noexcept {
  if (id == kGliner2Id) return 0;
  if (id == kLfm3MlxId) return 1;
  // Any other text maps to 2, so a stray id writes the Ollama slot. is_known_engine is the check
  // that turns such ids away.
  return 2;
}

bool is_known_engine(std::string_view id) noexcept {
  return id == kGliner2Id || id == kLfm3MlxId || id == kOllamaLfm3Id;
}

nlohmann::ordered_json to_json(const EngineUnitStatus& status) {
  // ordered_json keeps insertion order, so the keys come out in the order they are assigned below.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = support::to_valid_utf8(status.id);
  json["title"] = support::to_valid_utf8(status.title);
  json["modelRepo"] = support::to_valid_utf8(status.model_repo);
  json["sizeHint"] = support::to_valid_utf8(status.size_hint);
  json["port"] = status.port;
  json["installed"] = status.installed;
  json["running"] = status.running;
  json["managedByQuivra"] = status.managed_by_quivra;
  json["phase"] = phase_name(status.phase);
  // Serialised as a number, not a character, because the JSON library writes uint8_t as an
  // unsigned integer.
  json["progressPct"] = status.progress_pct;
  json["message"] = support::to_valid_utf8(status.message);
  // An absent error becomes an explicit null, so the key is always present.
  json["lastError"] = status.last_error
                          ? nlohmann::ordered_json(support::to_valid_utf8(*status.last_error))
                          : nlohmann::ordered_json(nullptr);
  return json;
}

nlohmann::ordered_json to_json(const LocalEnginesOverview& overview) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["enginesDir"] = support::to_valid_utf8(overview.engines_dir);
  json["gliner2"] = to_json(overview.gliner2);
  json["lfm3Mlx"] = to_json(overview.lfm3_mlx);
  json["ollamaLfm3"] = to_json(overview.ollama_lfm3);
  return json;
}

}  // namespace quivra_desktop_lib::engines
