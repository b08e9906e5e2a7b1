#pragma once

#include <string>

#include "loopback_ports.hpp"

namespace quivra_desktop_lib {
class AppHandle;
}

namespace quivra_desktop_lib::tiers {

// What the tiers need of the machine they run on: the loopback ports of the local engines, the
// scrub shortcut as the platform writes it (it appears in a tier label), and whether the MLX
// engine can be installed here (labels point elsewhere when it cannot).
struct TierEnvironment {
  LoopbackPorts ports;
  std::string scrub_shortcut = "\u2318\u21E7V";
  bool mlx_installable = true;
};

// The application's tier environment: its loopback ports and its platform's texts. Any thread.
[[nodiscard]] TierEnvironment tier_environment(const AppHandle& app);

}  // namespace quivra_desktop_lib::tiers
