#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "loopback_ports.hpp"

// The status records of the three local engines as the front end receives them.
namespace quivra_desktop_lib::engines {

inline constexpr std::string_view kGliner2Id = "gliner2";
inline constexpr std::string_view kLfm3MlxId = "lfm3_mlx";
inline constexpr std::string_view kOllamaLfm3Id = "ollama_lfm3";

enum class EnginePhase { not_installed, installing, starting, running, stopped, error };

// "not_installed", "installing", "starting", "running", "stopped" or "error".
[[nodiscard]] std::string_view phase_name(EnginePhase phase) noexcept;

// One engine's identity and state; the JSON keys follow the member order.
struct EngineUnitStatus {
  std::string id;
  std::string title;
  std::string model_repo;
  std::string size_hint;
  std::uint16_t port = 0;
  bool installed = false;
  bool running = false;
  bool managed_by_quivra = false;
  EnginePhase phase = EnginePhase::not_installed;
  std::uint8_t progress_pct = 0;
  std::string message;
  std::optional<std::string> last_error;

  friend bool operator==(const EngineUnitStatus&, const EngineUnitStatus&) = default;
};

// A snapshot of all three engines for the front end.
struct LocalEnginesOverview {
  std::string engines_dir;
  EngineUnitStatus gliner2;
  EngineUnitStatus lfm3_mlx;
  EngineUnitStatus ollama_lfm3;

  friend bool operator==(const LocalEnginesOverview&, const LocalEnginesOverview&) = default;
};

// The three engines in slot order (GLiNER2, LFM3 on MLX, Ollama), identity filled in, state
// blank. Ports, and the Ollama title naming its port, come from `ports`.
[[nodiscard]] std::array<EngineUnitStatus, 3> engine_catalogue(const LoopbackPorts& ports);

// The slot of `id`: 0 for "gliner2", 1 for "lfm3_mlx", 2 (the Ollama slot) for any other text.
[[nodiscard]] std::size_t slot_index(std::string_view id) noexcept;

// Whether `id` names one of the three engines.
[[nodiscard]] bool is_known_engine(std::string_view id) noexcept;

// All twelve keys, always present (`lastError` null when none); invalid UTF-8 replaced.
[[nodiscard]] nlohmann::ordered_json to_json(const EngineUnitStatus& status);
// `enginesDir`, `gliner2`, `lfm3Mlx`, `ollamaLfm3`.
[[nodiscard]] nlohmann::ordered_json to_json(const LocalEnginesOverview& overview);

}  // namespace quivra_desktop_lib::engines
