/*
 * Asks the local model servers for their model lists over loopback HTTP GET, reading each reply as
 * JSON, and picks which Ollama model to use. fetch_ollama_models and fetch_first_model_id both go
 * through get_json; pick_preferred_ollama_model works only on a list already fetched.
 */
#include "tiers/model_discovery.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "quivra_core/unicode.hpp"
#include "tiers/json_reader.hpp"
#include "tiers/loopback_http.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

std::optional<ParsedJson> get_json(std::uint16_t port, std::string_view path) {
  // Any failed request, whatever the reason, becomes none; only a reply that arrived is parsed.
  const auto reply = loopback_http_request(port, "GET", path, std::nullopt, kModelListTimeout);
  if (!reply) return std::nullopt;
  return ParsedJson::parse(reply->view());
}

// The string `key` of the first element of the array `list` in `root`, if all of that holds.
std::optional<std::string> first_string(const nlohmann::json& root, std::string_view list,
                                        std::string_view key) {
  if (!root.is_object()) return std::nullopt;
  const auto items = root.find(list);
  if (items == root.end() || !items->is_array() || items->empty()) return std::nullopt;
  const auto& first = items->front();
  if (!first.is_object()) return std::nullopt;
  const auto value = first.find(key);
  if (value == first.end() || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    // Only A to Z are shifted, by 32 to a to z; bytes of UTF-8 sequences stay as they are, so
    // non-ASCII letters keep their case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lowered;
}

}  // namespace

std::vector<std::string> fetch_ollama_models(const LoopbackPorts& ports) {
  std::vector<std::string> names;
  const auto document = get_json(ports.ollama, "/api/tags");
  if (!document || !document->root().is_object()) return names;
  const auto& root = document->root();
  const auto models = root.find("models");
  if (models == root.end() || !models->is_array()) return names;
  for (const auto& model : *models) {
    if (!model.is_object()) continue;
    const auto name = model.find("name");
    if (name != model.end() && name->is_string()) names.push_back(name->get<std::string>());
  }
  return names;
}

std::optional<std::string> fetch_first_model_id(std::uint16_t port) {
  const auto document = get_json(port, "/v1/models");
  if (!document) return std::nullopt;
  // The "data"/"id" shape is tried first; "models"/"name" is read only when that fails.
  if (auto id = first_string(document->root(), "data", "id")) return id;
  return first_string(document->root(), "models", "name");
}

std::optional<std::string> pick_preferred_ollama_model(
    const std::vector<std::string>& models, const std::optional<std::string>& requested) {
  if (requested) {
    const std::string_view wanted = quivra_core::unicode::trim_white_space(*requested);
    // Blank or white-space-only requests are ignored. With an empty list, a requested name is
    // taken unchecked, while one missing from a non-empty list falls through to the preferences.
    if (!wanted.empty() &&
        (models.empty() || std::find(models.begin(), models.end(), wanted) != models.end())) {
      return std::string(wanted);
    }
  }
  if (models.empty()) return std::nullopt;
  constexpr std::array<std::string_view, 5> kPreferences = {"lfm3", "lfm2", "gemma4", "gemma3",
                                                            "qwen"};
  // Preferences form the outer loop, so they outrank list order: for {"qwen2", "Gemma3:4b"}, the
  // "gemma3" pass matches "Gemma3:4b" before "qwen" is tried.
  for (const std::string_view preference : kPreferences) {
    for (const auto& model : models) {
      if (ascii_lower(model).find(preference) != std::string::npos) return model;
    }
  }
  return models.front();
}

}  // namespace quivra_desktop_lib::tiers
