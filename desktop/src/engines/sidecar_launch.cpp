/*
 * Builds a sidecar's script, port and environment from its engine id, starts it as a child writing
 * into server.log, registers it in the shared EngineState under the state mutex, and polls until
 * the port accepts, the child exits or the launch wait runs out. The port is probed before
 * anything starts, so a trusted server already there is reused and a foreign one refused.
 * stop_child sends TERM through the kill program, waits out the grace, then kills and reaps; it is
 * called outside the lock.
 */
#include "engines/sidecar_launch.hpp"

#include <thread>

#include "engines/engine_layout.hpp"
#include "engines/private_file.hpp"
#include "engines/sidecars/sidecar_scripts.hpp"
#include "engines/text_tail.hpp"
#include "support/utf8.hpp"
#include "tiers/loopback_socket.hpp"

namespace quivra_desktop_lib::engines {
namespace {

using Clock = std::chrono::steady_clock;

// Enough for the last lines of a Python trace; a child that floods its log costs no more.
constexpr std::size_t kLogTailBytes = 65'536;
constexpr std::size_t kLogTailLines = 5;

std::string loopback_address(std::uint16_t port) {
  return "127.0.0.1:" + std::to_string(port);
}

std::string exited_during_startup(const std::filesystem::path& log) {
  std::string text = read_file_end(log, kLogTailBytes);
  // Log text that is not valid UTF-8 is dropped whole, so the message then carries no log lines.
  if (!support::is_valid_utf8(text)) text.clear();
  return "Local sidecar exited during startup: " + tail_lines(text, kLogTailLines);
}

// Whether the child registered under `id` is gone: removed, or reported an exit.
bool child_gone(EngineState& state, std::string_view id) {
  // The process table is shared with other threads, so the lookup and try_wait happen under the
  // state mutex.
  std::lock_guard lock(state.mutex);
  const auto entry = state.inner.procs.find(std::string(id));
  if (entry == state.inner.procs.end()) return true;
  const auto status = entry->second.try_wait();
  // Only a result that holds an exit status counts as gone; an empty outer or inner result leaves
  // the child counted as alive.
  return status.has_value() && status->has_value();
}

}  // namespace

SidecarServer sidecar_server(const LoopbackPorts& ports, std::string_view id) {
  // Any id other than the GLiNER2 id falls to the LFM3 server, with its port and port variable.
  if (id == kGliner2Id) return {ports.gliner2, gliner2_server_script(), "QUIVRA_GLINER2_PORT"};
  return {ports.lfm3, lfm3_server_script(), "QUIVRA_LFM3_PORT"};
}

std::vector<std::string> base_child_environment(const EngineEnvironment& environment) {
  std::vector<std::string> variables = {"PATH=" + enriched_path(environment)};
  if (environment.home) variables.push_back("HOME=" + environment.home->string());
  if (environment.lang) variables.push_back("LANG=" + *environment.lang);
  return variables;
}

std::vector<std::string> sidecar_environment(const EngineEnvironment& environment,
                                             const SidecarServer& server, bool offline) {
  std::vector<std::string> variables = base_child_environment(environment);
  variables.emplace_back("PYTHONUNBUFFERED=1");
  if (offline) {
    variables.emplace_back("HF_HUB_OFFLINE=1");
    variables.emplace_back("TRANSFORMERS_OFFLINE=1");
  }
  variables.push_back(std::string(server.port_variable) + "=" + std::to_string(server.port));
  return variables;
}

std::expected<void, std::string> spawn_and_wait_sidecar(EngineState& state,
                                                        const std::optional<AppHandle>& app,
                                                        std::string_view id, bool offline) {
  const EngineEnvironment& environment = state.environment;
  const auto root = prepare_engines_root(environment);
  if (!root) return std::unexpected(root.error());
  const SidecarServer server = sidecar_server(environment.ports, id);
  const auto directory = engine_dir(*root, id);
  const auto script = directory / "server.py";
  const auto log = directory / "server.log";
  // An older script from the installation is still there to run.
  (void)write_private_file(script, server.script);

  // The probe comes before the log is opened, so a reused or refused port leaves the previous
  // server.log untouched.
  switch (tiers::probe_loopback_port(server.port, kPortProbeTimeout)) {
    case tiers::PortAnswer::kOurs:
      update_status(state, app, id, EnginePhase::running, 100,
                    "Local server already live on " + loopback_address(server.port));
      return {};
    case tiers::PortAnswer::kForeign:
      // Our server could not bind there, and theirs must never be reported as ours.
      return std::unexpected("Cannot start: " + tiers::held_by_another_user(server.port) + ".");
    case tiers::PortAnswer::kNone:
      break;
  }

  // The log is truncated here, so a startup error shows only this run's lines.
  auto log_file = open_private_file(log);
  if (!log_file) return std::unexpected("Create server.log failed: " + log_file.error());
  auto child = ChildProcess::spawn(ChildCommand{venv_python(directory),
                                                {script.string()},
                                                sidecar_environment(environment, server, offline)},
                                   ChildStreams::to_file(log_file->get()));
  if (!child) return std::unexpected("Failed to launch local sidecar: " + child.error());

  // A child already registered under this id is swapped out under the lock and kept here, so the
  // new child is registered before the old one is stopped.
  std::optional<ManagedProc> replaced;
  {
    std::lock_guard lock(state.mutex);
    auto& procs = state.inner.procs;
    if (auto old = procs.find(std::string(id)); old != procs.end()) {
      replaced = std::move(old->second);
      old->second = std::move(*child);
    } else {
      procs.emplace(std::string(id), std::move(*child));
    }
  }
  // Stopped outside the lock: a stop can take the whole grace.
  if (replaced) stop_child(environment, std::move(*replaced));

  // Example: with a launch wait of 10 s and a poll of 500 ms, about 20 rounds of port check and
  // exit check run before the timeout.
  const auto deadline = Clock::now() + environment.launch_wait;
  for (;;) {
    if (Clock::now() >= deadline) {
      return std::unexpected("Timed out waiting for " + loopback_address(server.port) +
                             " (check ~/.quivra/engines/.../server.log)");
    }
    // The port is checked before the child, so a server that answered and then exited is still
    // reported running.
    if (tiers::loopback_port_accepts(server.port, kPortProbeTimeout)) {
      update_status(
          state, app, id, EnginePhase::running, 100,
          "Live on " + loopback_address(server.port) + " (100% local \u00B7 0 B cloud egress)");
      return {};
    }
    // An exited child is reported but left in the process table.
    if (child_gone(state, id)) return std::unexpected(exited_during_startup(log));
    std::this_thread::sleep_for(environment.launch_poll);
  }
}

std::optional<ExitStatus> stop_child(const EngineEnvironment& environment, ManagedProc child) {
  const auto status = child.try_wait();
  // A child whose exit was already read is returned without being signalled.
  if (status.has_value() && status->has_value()) return *status;
  (void)run_inheriting(ChildCommand{environment.kill_program,
                                    {"-TERM", std::to_string(child.pid())},
                                    base_child_environment(environment)});
  // The grace is counted from when the kill program has returned; its result is ignored.
  const auto deadline = Clock::now() + environment.stop_grace;
  for (;;) {
    if (Clock::now() >= deadline) {
      child.kill();
      // After the grace the child is killed and reaped; a wait that fails gives no status.
      const auto killed = child.wait();
      if (!killed) return std::nullopt;
      return *killed;
    }
    const auto ended = child.try_wait();
    if (ended.has_value() && ended->has_value()) return *ended;
    // Between checks the thread sleeps one stop poll, so a stop can outlast the grace by up to one
    // poll plus the final wait.
    std::this_thread::sleep_for(environment.stop_poll);
  }
}

}  // namespace quivra_desktop_lib::engines
