#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "environment.hpp"
#include "loopback_ports.hpp"

namespace quivra_desktop_lib::engines {

// The pinned standalone uv build for this platform: where to fetch it and the SHA-256 the archive
// must have (lower-case hex).
struct UvDownload {
  std::string url;
  std::string sha256;
};

// Everything the local engines read from outside the process: the user's home, the variables
// children may see, the loopback ports, the system programs, and the waits. The product builds it
// from the application's `Environment`; tests fill one with a temporary home, free ports, fake
// programs and short waits.
struct EngineEnvironment {
  // HOME, only when it is set and absolute; without it there is no engines root.
  std::optional<std::filesystem::path> home;
  // PATH, LANG and the proxy and CA-bundle variables as the application was started with them.
  std::optional<std::string> process_path;
  std::optional<std::string> lang;
  std::vector<std::pair<std::string, std::string>> network_variables;
  LoopbackPorts ports;

  std::filesystem::path kill_program = "/bin/kill";
  std::filesystem::path curl_program = "/usr/bin/curl";
  std::filesystem::path tar_program = "/usr/bin/tar";
  // uv installations outside the engines root that are used before fetching one.
  std::vector<std::filesystem::path> system_uv_candidates = {"/opt/homebrew/bin/uv",
                                                             "/usr/local/bin/uv"};
  // None on a platform without a pinned build: the bootstrap then refuses.
  std::optional<UvDownload> uv_download;
  // Whether the MLX language-model engine can run here (macOS on Apple Silicon only).
  bool mlx_supported = false;

  std::chrono::milliseconds launch_wait{45'000};
  std::chrono::milliseconds launch_poll{250};
  std::chrono::milliseconds stop_grace{2'000};
  std::chrono::milliseconds stop_poll{60};

  // The engines' view of `environment`, with this platform's pinned uv and MLX support.
  [[nodiscard]] static EngineEnvironment from_environment(const Environment& environment);

  // `.quivra/engines` under the home directory; none without a usable HOME. Creates nothing.
  [[nodiscard]] std::optional<std::filesystem::path> engines_root() const;
};

// The pinned uv build for the platform this program was compiled for; none where uv publishes no
// build we pin.
[[nodiscard]] std::optional<UvDownload> pinned_uv_download();

// The proxy and CA-bundle variables installer children receive when set, in the order they are
// passed on: downloads must work behind a proxy, also one that intercepts TLS.
[[nodiscard]] const std::vector<std::string>& network_variable_names();

}  // namespace quivra_desktop_lib::engines
