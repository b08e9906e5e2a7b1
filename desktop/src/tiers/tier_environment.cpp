#include "tiers/tier_environment.hpp"

#include "app_handle.hpp"

namespace quivra_desktop_lib::tiers {

TierEnvironment tier_environment(const AppHandle& app) {
  const auto& texts = app.platform().display_texts();
  // The MLX engine runs only on Apple Silicon Macs.
  return TierEnvironment{app.loopback_ports(), texts.scrub_shortcut, texts.os == "macos",
                         app.environment().tier2_request_timeout, nullptr};
}

}  // namespace quivra_desktop_lib::tiers
