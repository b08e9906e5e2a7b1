/*
 * Fills Backends with the product's clock, process environment, engine settings, GTK shell
 * factory, desktop platform factory, Mode 2 watcher and tier probe, then hands them to run_with
 * with the product's context.
 */
#include "app/run.hpp"

#include "app/product_shell.hpp"
#include "clipboard/mode2_watcher.hpp"
#include "platform/make_desktop_platform.hpp"
#include "tiers/tier_status_probe.hpp"

namespace quivra_desktop_lib::app {

int run() {
  Backends backends;
  backends.clock = quivra_core::system_clock_source();
  backends.environment = Environment::from_process();
  backends.engines = engines::EngineEnvironment::from_environment(backends.environment);
  // Captures its own copies, since this function's backends is moved from before run_with calls
  // the factory.
  backends.make_shell = [environment = backends.environment,
                         clock = backends.clock](const ApplicationContext& context) {
    return make_product_shell(context, environment, clock);
  };
  backends.make_platform = &platform::make_desktop_platform;
  backends.start_watcher = &clipboard::start_mode2_watcher;
  backends.probe = tiers::probe_tier_status;
  return run_with(std::move(backends), &product_context);
}

}  // namespace quivra_desktop_lib::app
