// quivra_test_host: the application's commands over loopback HTTP for the front end's browser
// tests, on the headless shell and a simulated desktop, with a throwaway home folder. Test-only:
// any local program holding the token could read the history's real text through it.
//
//   quivra_test_host [--texts linux|macos] [--max-seconds N]
//
// Prints "READY <address> <token>" once it answers; ends when stdin closes or after N seconds.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_records.hpp"
#include "app_handle.hpp"
#include "clipboard/mode2_watcher.hpp"
#include "engines/local_engine_manager.hpp"
#include "environment.hpp"
#include "page/embedded_front_end.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "support/wipe_on_free.hpp"
#include "test_host/broadcasting_shell.hpp"
#include "test_host/command_handler.hpp"
#include "test_host/event_hub.hpp"
#include "test_host/request_guard.hpp"
#include "test_host/test_control.hpp"
#include "test_host/test_host_server.hpp"
#include "toast/toast_payload.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quivra_desktop_lib;

struct Options {
  bool macos_texts = false;
  std::chrono::seconds lifetime{900};
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--texts" && i + 1 < argc) {
      const std::string_view texts = argv[++i];
      if (texts != "linux" && texts != "macos") return std::nullopt;
      options.macos_texts = texts == "macos";
    } else if (arg == "--max-seconds" && i + 1 < argc) {
      char* end = nullptr;
      const long seconds = std::strtol(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || seconds <= 0) return std::nullopt;
      options.lifetime = std::chrono::seconds(seconds);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// The Linux build's display texts.
platform::DisplayTexts linux_display_texts() {
  return {.os = "linux",
          .scrub_shortcut = "Ctrl+Shift+V",
          .rehydrate_shortcut = "Ctrl+Shift+R",
          .history_shortcut = "Ctrl+Shift+H",
          .paste_key = "Ctrl+V",
          .screenshot_hint = std::nullopt};
}

// A private folder for this run, removed at exit.
struct TemporaryRoot {
  fs::path path;
  TemporaryRoot() {
    std::string pattern = (fs::temp_directory_path() / "quivra-test-host-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TemporaryRoot() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

bool make_private_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  return !error && chmod(folder.c_str(), 0700) == 0;
}

// Returns when stdin reaches its end or the lifetime is over.
void wait_for_end(std::chrono::seconds lifetime) {
  const auto deadline = std::chrono::steady_clock::now() + lifetime;
  char buffer[256];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    if (poll(&input, 1, 500) < 0) continue;
    if ((input.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Pages send the user's text; buffers libraries free must not keep it.
  support::ensure_wipe_on_free(argv);
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fputs("usage: quivra_test_host [--texts linux|macos] [--max-seconds N]\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  TemporaryRoot root;
  const fs::path home = root.path / "home";
  const fs::path run = root.path / "run";
  if (root.path.empty() || !make_private_folder(home / ".quivra" / "engines") ||
      !make_private_folder(run)) {
    std::fputs("quivra_test_host: cannot create its temporary folders\n", stderr);
    return 1;
  }
  const char* path_variable = std::getenv("PATH");
  Environment environment = Environment::with({
      {"HOME", home.string()},
      {"XDG_RUNTIME_DIR", run.string()},
      {"QUIVRA_SOCKET", (run / "quivra.sock").string()},
      {"PATH", path_variable != nullptr ? path_variable : "/usr/bin:/bin"},
  });

  std::vector<shell::headless::HeadlessWindowSpec> windows;
  for (const app::WindowRecord& record : app::window_records()) {
    windows.push_back({std::string(record.label), record.visible, record.size});
  }
  const auto clock = quivra_core::system_clock_source();
  const auto events = test_host::EventHub::create();
  const auto headless = std::make_shared<shell::headless::HeadlessShell>(clock, std::move(windows));
  const auto shell = std::make_shared<test_host::BroadcastingShell>(headless, events);
  const auto desktop = std::make_shared<platform::simulated::SimulatedDesktop>(
      options->macos_texts ? platform::simulated::SimulatedDesktop::macos_display_texts()
                           : linux_display_texts());
  const AppHandle app(shell, desktop, clock, std::move(environment));
  app.manage(std::make_shared<state::DesktopState>(clock, app.environment()));
  app.manage(std::make_shared<toast::LastToastState>());
  // The engines live under the throwaway home; nothing is ever downloaded from a test.
  auto engine_environment = engines::EngineEnvironment::from_environment(app.environment());
  engine_environment.uv_download.reset();
  app.manage(std::make_shared<engines::LocalEngineManager>(std::move(engine_environment)));
  test_host::install_command_dispatcher(app);
  // As in the application: copies on the simulated clipboard are scrubbed in clipboard-manager
  // mode.
  if (const auto started = clipboard::start_mode2_watcher(app); !started) {
    std::fprintf(stderr, "quivra_test_host: %s\n", started.error().c_str());
    return 1;
  }

  const test_host::ControlTargets targets{
      .desktop = desktop, .windows = headless, .shell = shell, .press_shortcut = {}};
  const std::string token = test_host::make_token();
  test_host::TestHostServer server({
      .token = token,
      .assets = page::embedded_front_end().assets,
      .commands = test_host::forward_to_shell(headless),
      .control = [targets](std::string_view body) { return handle_control(targets, body); },
      .events = events,
  });
  const auto port = server.start();
  if (!port) {
    std::fprintf(stderr, "quivra_test_host: %s\n", port.error().c_str());
    return 1;
  }
  std::printf("READY http://127.0.0.1:%u %s\n", static_cast<unsigned>(*port), token.c_str());
  std::fflush(stdout);

  wait_for_end(options->lifetime);
  server.stop();
  headless->stop();
  return 0;
}
