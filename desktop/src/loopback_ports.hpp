#pragma once

#include <chrono>
#include <cstdint>

namespace quivra_desktop_lib {

// The fixed loopback ports of the local model servers. The product uses the defaults; tests pass
// free ports. Every label, message or request that names a port uses the configured one.
struct LoopbackPorts {
  std::uint16_t lfm3 = 8189;     // LFM3 chat-completions server
  std::uint16_t gemma4 = 8181;   // user-run Gemma 4 chat-completions server
  std::uint16_t ollama = 11434;  // Ollama; this port selects Ollama's protocol
  std::uint16_t gliner2 = 8192;  // the Tier 2 sidecar the engine manager starts

  friend bool operator==(const LoopbackPorts&, const LoopbackPorts&) = default;
};

// How long one exchange with the Tier 2 sidecar may take as a whole, connection included.
inline constexpr std::chrono::milliseconds kTier2RequestTimeout{4500};

}  // namespace quivra_desktop_lib
