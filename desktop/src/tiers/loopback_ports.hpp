#pragma once

#include <cstdint>

namespace quivra_desktop_lib::tiers {

// The fixed 127.0.0.1 ports of the local model servers. The application holds one, read once at
// start; tests pass free ports. Every port written in a label, message or request comes from
// here, and a server on `ollama` is spoken to in Ollama's protocol.
struct LoopbackPorts {
  // The LFM3 chat sidecar the engine manager starts (chat completions).
  std::uint16_t lfm3 = 8189;
  // A Gemma 4 chat server the user runs (chat completions).
  std::uint16_t gemma4 = 8181;
  // Ollama.
  std::uint16_t ollama = 11434;
  // The named-entity sidecar the engine manager starts (default Tier 2 port).
  std::uint16_t gliner2 = 8192;
};

}  // namespace quivra_desktop_lib::tiers
