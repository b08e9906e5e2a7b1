#pragma once

// Row tables name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/run.hpp"
#include "app_handle.hpp"
#include "clipboard/mode2_watcher.hpp"
#include "commands/async_runtime.hpp"
#include "commands/command_host.hpp"
#include "platform/forwarding_desktop.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "support/temp_dir.hpp"

namespace quivra_desktop_lib::app::testing {

using commands::testing::kWallOrigin;

// The three configured windows, as a fixture independent of the product's records.
inline ApplicationContext three_windows() {
  ApplicationContext context;
  context.windows = {
      app::WindowRecord{.label = "main",
                        .url = "index.html",
                        .title = "Quivra",
                        .size = {1240, 820},
                        .visible = true},
      app::WindowRecord{.label = "hud",
                        .url = "index.html?mode=hud",
                        .title = "HUD",
                        .size = {560, 460},
                        .visible = false},
      app::WindowRecord{.label = "toast",
                        .url = "index.html?mode=toast",
                        .title = "Alert",
                        .size = {456, 184},
                        .visible = false},
  };
  context.default_icon = shell::TrayIcon{.width = 1, .height = 1, .rgba = {1, 2, 3, 4}};
  return context;
}

struct RunOptions {
  bool companion_running = false;
  // The socket goes into a world-writable folder, which the server refuses.
  bool world_writable_socket_folder = false;
  std::optional<std::string> tray_refusal;
  std::vector<std::pair<std::string, std::string>> refused_accelerators;
  ContextBuilder context = &three_windows;
  // Sees the assembled application before the loop starts (seeds the state, poisons a slot).
  std::function<void(const AppHandle&)> prepare;
  platform::DisplayTexts texts = platform::simulated::SimulatedDesktop::macos_display_texts();
  // A real engines world (the default has no home, so no engines root).
  std::optional<engines::EngineEnvironment> engines;
  // The product's clipboard watcher instead of one that only records its start.
  bool product_watcher = false;
};

// The application running on the headless shell, the simulated desktop (macOS texts unless told)
// and a simulated clock, with its socket in a temporary folder and a watcher that only records that
// it was started. Ends by exit request when the test has not ended it.
class RunningApp {
 public:
  explicit RunningApp(RunOptions options = {})
      : clock(std::make_shared<quivra_core::SimulatedClock>(kWallOrigin)),
        desktop(std::make_shared<platform::simulated::SimulatedDesktop>(options.texts)),
        platform(std::make_shared<platform::testing::ForwardingDesktop>(*desktop)) {
    platform->before_write = [this] { ++clipboard_calls; };
    if (options.companion_running) {
      desktop->set_running_apps({platform::RunningApp{"com.keldar.app", "KELDAR"}});
    }
    std::filesystem::path folder = dir.path() / "run";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), options.world_writable_socket_folder ? 0777 : 0700);
    socket_file = folder / "quivra.sock";

    Backends backends;
    backends.clock = clock;
    backends.environment = Environment::with({{"QUIVRA_SOCKET", socket_file.string()}});
    backends.make_shell = [this, options](const ApplicationContext& context)
        -> std::expected<std::shared_ptr<shell::WindowShell>, std::string> {
      std::vector<shell::headless::HeadlessWindowSpec> windows;
      for (const app::WindowRecord& record : context.windows) {
        windows.push_back({std::string(record.label), record.visible, record.size});
      }
      shell = std::make_shared<shell::headless::HeadlessShell>(clock, std::move(windows));
      shell->refuse_tray(options.tray_refusal);
      for (const auto& [accelerator, reason] : options.refused_accelerators) {
        shell->refuse_accelerator(accelerator, reason);
      }
      return shell;
    };
    backends.make_platform = [this](const Environment&)
        -> std::expected<std::shared_ptr<platform::DesktopPlatform>, std::string> {
      return platform;
    };
    if (options.engines) backends.engines = *options.engines;
    backends.start_watcher = [this, product = options.product_watcher](
                                 AppHandle handle) -> std::expected<void, std::string> {
      auto started = product ? clipboard::start_mode2_watcher(std::move(handle))
                             : std::expected<void, std::string>();
      watcher_started = true;
      set_up.set_value();
      return started;
    };
    backends.probe = &commands::testing::probe_nothing;
    backends.runtime = &runtime;
    backends.before_run = [this, prepare = options.prepare](const AppHandle& handle) {
      app.emplace(handle);
      if (prepare) prepare(handle);
    };
    exit_code = std::async(std::launch::async,
                           [backends = std::move(backends), context = options.context]() mutable {
                             return run_with(std::move(backends), context);
                           });
    // Set-up ends either with the watcher (success) or with the run itself (failure).
    auto ready = set_up.get_future();
    while (ready.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
           exit_code.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    }
    if (shell && !finished()) shell->drain();
  }
  ~RunningApp() {
    if (shell && !finished()) shell->request_exit(0);
    (void)result();
    if (shell) shell->stop();
  }
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;

  bool finished() {
    if (code) return true;
    return exit_code.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  }
  // The run's exit code (waits for it).
  int result() {
    if (!code) code = exit_code.get();
    return *code;
  }
  state::DesktopState::Guard state_guard() {
    return lock_state(*app->state<state::DesktopState>());
  }
  shell::CommandOutcome invoke(std::string_view name, std::string_view args = "{}") {
    return shell->invoke("main", name, args).get();
  }

  quivra_desktop_lib::testing::TempDir dir;
  std::filesystem::path socket_file;
  std::shared_ptr<quivra_core::SimulatedClock> clock;
  std::shared_ptr<platform::simulated::SimulatedDesktop> desktop;
  std::shared_ptr<platform::testing::ForwardingDesktop> platform;
  std::shared_ptr<shell::headless::HeadlessShell> shell;
  std::optional<AppHandle> app;
  std::atomic<int> clipboard_calls{0};
  std::atomic<bool> watcher_started{false};
  commands::AsyncRuntime runtime{1, 2};

 private:
  std::promise<void> set_up;
  std::future<int> exit_code;
  std::optional<int> code;
};

}  // namespace quivra_desktop_lib::app::testing
