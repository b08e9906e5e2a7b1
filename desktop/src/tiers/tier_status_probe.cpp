/*
 * Builds the status the front end shows for Tiers 1 to 3 by connecting briefly to each local
 * engine's loopback port and asking each live chat server for a model name. It then picks the Tier
 * 3 label from the configured backend. probe_chat_server and the Ollama branch turn each port into
 * an Engine record, choose_tier3 reads the three records, and probe_tier_status copies the
 * settings and probe results into one TierRuntimeStatus. Probes run one after another, so in the
 * worst case four 60 ms connects and the model queries add up.
 */
#include "tiers/tier_status_probe.hpp"

#include <optional>
#include <string>

#include "tiers/loopback_socket.hpp"
#include "tiers/model_discovery.hpp"

namespace quivra_desktop_lib::tiers {

namespace {

// Connect limit for every probe; a loopback server that does not accept within it counts as
// offline.
constexpr std::chrono::milliseconds kProbeTimeout{60};

// A live engine's model, or none when it is not live.
struct Engine {
  bool live = false;
  std::optional<std::string> model;
};

// A live server always gets a model: its first reported id, or fallback_model when the query
// yields none. choose_tier3 relies on this when it dereferences model for a live engine.
Engine probe_chat_server(std::uint16_t port, const char* fallback_model) {
  if (!loopback_port_accepts(port, kProbeTimeout)) return {};
  return Engine{true, fetch_first_model_id(port).value_or(fallback_model)};
}

struct Tier3Choice {
  std::string label;
  std::optional<std::string> model;
};

// An explicit backend reports only that engine, live or offline. Any other value falls through to
// the auto order LFM3, then Gemma 4, then Ollama, taking the first live one. Example: "auto" with
// only Ollama live gives the Auto Ollama label and Ollama's model.
Tier3Choice choose_tier3(const TierConfig& config, const TierEnvironment& env,
                         const Engine& lfm3, const Engine& gemma4, const Engine& ollama) {
  const std::string lfm3_port = std::to_string(env.ports.lfm3);
  const std::string gemma4_port = std::to_string(env.ports.gemma4);
  const std::string ollama_port = std::to_string(env.ports.ollama);
  // Where the MLX engine cannot be installed, the install hint points to the Ollama engine.
  const std::string install_hint = env.mlx_installable ? "1-Click Install MLX below"
                                                       : "1-Click Install Ollama below";
  const std::string& backend = config.tier3_backend;
  if (backend == "lfm3") {
    if (lfm3.live) return {"LFM3 Live (" + *lfm3.model + " \u00B7 127.0.0.1:" + lfm3_port + ")",
                           lfm3.model};
    return {"LFM3 Offline (" + install_hint + ")", std::nullopt};
  }
  if (backend == "gemma4") {
    if (gemma4.live) return {"Gemma 4 Live (127.0.0.1:" + gemma4_port + ")", gemma4.model};
    return {"Gemma 4 Offline (start 127.0.0.1:" + gemma4_port + ")", std::nullopt};
  }
  if (backend == "ollama") {
    if (ollama.live) {
      return {"Ollama Live (" + *ollama.model + " \u00B7 127.0.0.1:" + ollama_port + ")",
              ollama.model};
    }
    return {"Ollama Offline (start 127.0.0.1:" + ollama_port + ")", std::nullopt};
  }
  if (lfm3.live) return {"Auto \u00B7 LFM3 Live (" + *lfm3.model + " \u00B7 :" + lfm3_port + ")",
                         lfm3.model};
  if (gemma4.live) {
    return {"Auto \u00B7 Gemma 4 Live (" + *gemma4.model + " \u00B7 :" + gemma4_port + ")",
            gemma4.model};
  }
  if (ollama.live) {
    return {"Auto \u00B7 Ollama Live (" + *ollama.model + " \u00B7 :" + ollama_port + ")",
            ollama.model};
  }
  return {env.mlx_installable ? "No local LLM running (1-Click Install LFM3 MLX below)"
                              : "No local LLM running (1-Click Install Ollama below)",
          std::nullopt};
}

}  // namespace

TierRuntimeStatus probe_tier_status(const TierConfig& config, const TierEnvironment& env) {
  const bool tier2_live = loopback_port_accepts(config.tier2_port, kProbeTimeout);
  const Engine lfm3 = probe_chat_server(env.ports.lfm3, "LFM3-1.7B-MLX-4bit");
  const Engine gemma4 = probe_chat_server(env.ports.gemma4, "gemma-4-12b-it");
  Engine ollama;
  std::vector<std::string> ollama_models;
  // The model list is fetched only once the port accepts. The configured preferred model is
  // matched against it, and a fixed name stands in when nothing is picked.
  if (loopback_port_accepts(env.ports.ollama, kProbeTimeout)) {
    ollama_models = fetch_ollama_models(env.ports);
    ollama = Engine{true, pick_preferred_ollama_model(ollama_models, config.tier3_ollama_model)
                              .value_or("ollama-local")};
  }

  TierRuntimeStatus status;
  status.tier1_always_on = config.tier1_prime_enabled;
  status.tier1_enabled = config.tier1_prime_enabled;
  status.tier2_enabled = config.tier2_gliner_enabled;
  status.tier2_gliner_server_live = tier2_live;
  if (!config.tier2_gliner_enabled) {
    status.tier2_active_label = "Disabled (Tier 1 Prime only)";
  } else if (tier2_live) {
    status.tier2_active_label =
        "GLiNER2-PII Local (127.0.0.1:" + std::to_string(config.tier2_port) + ")";
  } else {
    status.tier2_active_label =
        "Built-In Multilingual NER (Addresses \u00B7 Orgs \u00B7 Names \u00B7 Dossiers)";
  }
  status.tier3_enabled = config.tier3_llm_enabled;
  status.tier3_backend = config.tier3_backend;
  status.tier3_lfm3_live = lfm3.live;
  status.tier3_gemma4_live = gemma4.live;
  status.tier3_ollama_live = ollama.live;
  status.tier3_ollama_models = std::move(ollama_models);
  auto choice = choose_tier3(config, env, lfm3, gemma4, ollama);
  // When Tier 3 is disabled only the label changes; the active model still follows the probed
  // backend.
  status.tier3_active_label =
      config.tier3_llm_enabled ? std::move(choice.label) : "Disabled (opt-in semantic audit)";
  status.tier3_active_model = std::move(choice.model);
  return status;
}

}  // namespace quivra_desktop_lib::tiers
