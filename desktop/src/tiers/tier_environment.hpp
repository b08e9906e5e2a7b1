#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "loopback_ports.hpp"

namespace quivra_desktop_lib {
class AppHandle;
}

namespace quivra_desktop_lib::tiers {

class LoopbackCancel;
class SidecarPause;

// What the tiers need of the machine they run on: the loopback ports of the local engines, the
// scrub shortcut as the platform writes it (it appears in a tier label), and whether the MLX
// engine can be installed here (labels point elsewhere when it cannot); how long a Tier 2 exchange
// may take, and what ends it early.
struct TierEnvironment {
  LoopbackPorts ports;
  std::string scrub_shortcut = "\u2318\u21E7V";
  bool mlx_installable = true;
  std::chrono::milliseconds tier2_timeout = kTier2RequestTimeout;
  // Raised once the caller no longer wants the sidecar's answer (the watcher: a newer copy
  // arrived); absent for callers that always wait for it.
  std::shared_ptr<const LoopbackCancel> tier2_cancel = nullptr;
  // The sidecars skipped for a while after running out of time; absent: always asked.
  std::shared_ptr<SidecarPause> tier2_pause = nullptr;
};

// The application's tier environment: its loopback ports and its platform's texts. Any thread.
[[nodiscard]] TierEnvironment tier_environment(const AppHandle& app);

}  // namespace quivra_desktop_lib::tiers
