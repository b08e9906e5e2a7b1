#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_ports.hpp"
#include "quivra_core/engine.hpp"

namespace quivra_desktop_lib::tiers {

inline constexpr std::size_t kTier3MaxTextBytes = 8192;
inline constexpr std::chrono::milliseconds kTier3ProbeTimeout{60};
inline constexpr std::chrono::milliseconds kTier3RequestTimeout{6500};

// The result of one Tier 3 audit.
struct Tier3Result {
  // The audit's findings, grouped by entity in the audit's order.
  std::vector<quivra_core::ExternalSpan> spans;
  // The model's reason, only when not blank.
  std::optional<std::string> reason;
  // The model asked; absent when no model server was reachable or the text was not sent.
  std::optional<std::string> model;
  // When no server was chosen: the first candidate port held by another user's program, if any.
  std::optional<std::uint16_t> foreign_port;
  bool sensitive_clause = false;
  // True only when the model's answer held a readable audit. A model name without this means the
  // request failed or the answer was unusable: the text was not audited.
  bool audited = false;
};

// Asks a local language model which substrings of `text` (the normalised text the engine will
// scrub) are personal data and whether it holds a sensitive clause. `backend` picks the servers
// tried, in order, each probed for 60 ms (one held by another user's program is passed over):
// "lfm3" (`ports.lfm3`), "gemma4" (`ports.gemma4`), "ollama" (`ports.ollama`, spoken to in Ollama's
// protocol), anything else all three. The model is the server's first listed one (else "LFM3" or
// "Gemma4"), or for Ollama the preferred of its list given `ollama_model` (else "lfm3"). Texts over
// 8,192 bytes or blank are not sent. Never fails: every problem shows in the result (see
// `Tier3Result`). Request and reply bodies are wiped. Blocks up to the probes, model discovery and
// the exchange; any thread.
[[nodiscard]] Tier3Result run_tier3_local_llm(std::string_view text, std::string_view backend,
                                              const std::optional<std::string>& ollama_model,
                                              const LoopbackPorts& ports);

}  // namespace quivra_desktop_lib::tiers
