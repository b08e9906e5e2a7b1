#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loopback_ports.hpp"

// Which models the local language-model servers offer.
namespace quivra_desktop_lib::tiers {

inline constexpr std::chrono::milliseconds kModelListTimeout{250};

// The names Ollama (on `ports.ollama`) lists under "/api/tags", in its order; empty when it is not
// reachable, its reply is not JSON or has no "models" array. Elements without a string "name" are
// skipped. Blocks up to the connect time-out plus one 250 ms read; any thread.
[[nodiscard]] std::vector<std::string> fetch_ollama_models(const LoopbackPorts& ports);

// The first model a chat-completions server on 127.0.0.1:`port` lists under "/v1/models": the
// "id" of the first element of "data", else the "name" of the first element of "models"; nothing
// when neither is a string or the server is not reachable. Any thread.
[[nodiscard]] std::optional<std::string> fetch_first_model_id(std::uint16_t port);

// The Ollama model to ask: the trimmed `requested` when it is not blank and the list is empty or
// holds it exactly; else the first listed name containing (ASCII case ignored) "lfm3", then
// "lfm2", "gemma4", "gemma3", "qwen"; else the first listed; nothing for an empty list. Pure.
[[nodiscard]] std::optional<std::string> pick_preferred_ollama_model(
    const std::vector<std::string>& models, const std::optional<std::string>& requested);

}  // namespace quivra_desktop_lib::tiers
