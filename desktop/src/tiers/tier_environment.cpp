#include "tiers/tier_environment.hpp"

#include "app_handle.hpp"
#include "tiers/sidecar_pause.hpp"

namespace quivra_desktop_lib::tiers {

namespace {

// One record for the whole application, so every scrub path skips a sidecar that ran out of time.
std::shared_ptr<SidecarPause> sidecar_pause(const AppHandle& app) {
  if (auto pause = app.state<SidecarPause>()) return pause;
  app.manage(std::make_shared<SidecarPause>(app.clock_ptr()));
  return app.state<SidecarPause>();
}

}  // namespace

TierEnvironment tier_environment(const AppHandle& app) {
  const auto& texts = app.platform().display_texts();
  // The MLX engine runs only on Apple Silicon Macs.
  return TierEnvironment{app.loopback_ports(),
                         texts.scrub_shortcut,
                         texts.os == "macos",
                         app.environment().tier2_request_timeout,
                         nullptr,
                         sidecar_pause(app)};
}

}  // namespace quivra_desktop_lib::tiers
