/*
 * Builds the one shared context that every AppHandle copy points at.
 */
#include "app_handle.hpp"

namespace quivra_desktop_lib {

AppHandle::AppHandle(std::shared_ptr<shell::WindowShell> shell,
                     std::shared_ptr<platform::DesktopPlatform> platform,
                     std::shared_ptr<const quivra_core::Clock> clock, Environment environment)
    : context_(std::make_shared<Context>()) {
  context_->shell = std::move(shell);
  context_->platform = std::move(platform);
  context_->clock = std::move(clock);
  context_->environment = std::move(environment);
  // The alert generation gets its own shared counter starting at 0, so holders of
  // alert_generation_ptr keep it valid apart from the context.
  context_->alert_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
}

}  // namespace quivra_desktop_lib
