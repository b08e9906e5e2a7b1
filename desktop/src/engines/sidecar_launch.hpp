#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_handle.hpp"
#include "engines/engine_state.hpp"

// Starting a Python engine's server as our child, waiting until it answers, and stopping it.
namespace quivra_desktop_lib::engines {

inline constexpr std::chrono::milliseconds kPortProbeTimeout{65};

// The server an engine id runs: "gliner2" the named-entity script, any other id the LFM3 script.
struct SidecarServer {
  std::uint16_t port = 0;
  std::string_view script;
  // The script's variable for its port, which the launch sets to `port`.
  std::string_view port_variable;
};
[[nodiscard]] SidecarServer sidecar_server(const LoopbackPorts& ports, std::string_view id);

// The variables every engine child gets: PATH (`enriched_path`), HOME, and LANG when set.
[[nodiscard]] std::vector<std::string> base_child_environment(const EngineEnvironment& environment);

// A sidecar's whole environment: the base, PYTHONUNBUFFERED=1, the two model libraries' offline
// switches when `offline`, and the script's port variable. Nothing else of the application's
// environment reaches the child.
[[nodiscard]] std::vector<std::string> sidecar_environment(const EngineEnvironment& environment,
                                                           const SidecarServer& server,
                                                           bool offline);

// Writes the engine's server.py, then starts it with the engine's interpreter (output to a fresh
// server.log), registers the child under `id` (stopping a child it replaces) and waits until the
// port answers, reporting "running". A server of a trusted owner already answering on the port
// is reported "running" without starting anything; only such a server counts as answering.
// Errors: "Cannot start: 127.0.0.1:{port} held by another user's program.", "Cannot use the local
// engines directory: {}",
// "Create server.log failed: {}", "Failed to launch local sidecar: {}", "Timed out waiting for
// 127.0.0.1:{port} (check ~/.quivra/engines/.../server.log)" (the child stays registered),
// "Local sidecar exited during startup: {last five log lines}". Blocks up to the launch wait; runs
// on a worker thread.
[[nodiscard]] std::expected<void, std::string> spawn_and_wait_sidecar(
    EngineState& state, const std::optional<AppHandle>& app, std::string_view id, bool offline);

// Stops `child`: SIGTERM through the kill program, then SIGKILL once the stop grace has passed;
// returns when the child has been reaped, with its status (none when it could not be read). A
// child already reaped is not signalled. Never fails. Blocks up to the grace; call it without
// holding the state's lock.
std::optional<ExitStatus> stop_child(const EngineEnvironment& environment, ManagedProc child);

}  // namespace quivra_desktop_lib::engines
