/*
 * Runs the local engines: it probes each engine's real state (ready marker, loopback port,
 * Ollama's model list), reconciles that with the phases the jobs report, and launches install,
 * pull and start jobs on detached threads. The constructor fills the slots from probes alone.
 * overview later refreshes them but keeps the installing and starting phases, and keeps an error
 * until the port goes live. Workers hold the shared EngineState and the shared Jobs counter, so
 * they stay valid after the manager is gone. Children sit in inner.procs; each stop path removes
 * them under the lock and stops them after releasing it.
 */
#include "engines/local_engine_manager.hpp"

#include <system_error>
#include <thread>

#include "engines/engine_install.hpp"
#include "engines/engine_layout.hpp"
#include "engines/ollama_pull.hpp"
#include "engines/sidecar_launch.hpp"
#include "tiers/loopback_socket.hpp"

namespace quivra_desktop_lib::engines {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstalledIdle = "Installed locally \u00B7 Click Start (100% offline)";

std::string loopback(std::uint16_t port) {
  return "127.0.0.1:" + std::to_string(port);
}

// Any accepted connection within kPortProbeTimeout counts as live; nothing checks what is
// listening.
bool port_live(std::uint16_t port) {
  return tiers::loopback_port_accepts(port, kPortProbeTimeout);
}

// False without an engines root, so the slot then reads as not installed.
bool python_engine_installed(const EngineEnvironment& environment, std::string_view id) {
  const auto root = environment.engines_root();
  return root && is_engine_installed(engine_dir(*root, id));
}

bool is_python_engine(std::string_view id) {
  return id == kGliner2Id || id == kLfm3MlxId;
}

bool busy(EnginePhase phase) {
  return phase == EnginePhase::installing || phase == EnginePhase::starting;
}

// A live port takes precedence over the marker, so an engine listening on the port reads as
// running even when it is not installed here. No child exists yet, so managed_by_quivra starts
// false.
void fill_python_slot(EngineUnitStatus& slot, const EngineEnvironment& environment) {
  slot.installed = python_engine_installed(environment, slot.id);
  slot.running = port_live(slot.port);
  slot.managed_by_quivra = false;
  if (slot.running) {
    slot.phase = EnginePhase::running;
    slot.progress_pct = 100;
    slot.message = "Live on " + loopback(slot.port);
  } else if (slot.installed) {
    slot.phase = EnginePhase::stopped;
    slot.message = kInstalledIdle;
  } else {
    slot.phase = EnginePhase::not_installed;
    slot.message = slot.id == kGliner2Id
                       ? "Not installed \u00B7 1-Click downloads weights once to ~/.quivra/engines/"
                       : "Not installed \u00B7 1-Click downloads MLX 4-bit weights once (~0.97 GB)";
  }
}

void fill_ollama_slot(EngineUnitStatus& slot) {
  // A successful model check means Ollama answered, so the separate port probe runs only when that
  // check fails.
  const bool model = check_ollama_has_model(slot.port);
  const bool live = model || port_live(slot.port);
  slot.installed = model;
  slot.running = live;
  if (model) {
    slot.phase = EnginePhase::running;
    slot.progress_pct = 100;
    slot.message = "lfm3 ready in local Ollama";
  } else if (live) {
    // Ollama is up but lacks the model, so the slot reads not_installed and the front end offers a
    // pull.
    slot.phase = EnginePhase::not_installed;
    slot.message = "Ollama detected \u00B7 Click Pull lfm3 or pick any installed Ollama model";
  } else {
    slot.phase = EnginePhase::stopped;
    slot.message = "Ollama not running on " + loopback(slot.port);
  }
}

// Re-probes installed, running and managed every time, but rewrites phase and message only when no
// job owns the slot.
void refresh_python_slot(EngineUnitStatus& slot, const InnerEngineState& inner,
                         const EngineEnvironment& environment) {
  slot.installed = python_engine_installed(environment, slot.id);
  slot.running = port_live(slot.port);
  slot.managed_by_quivra = inner.procs.contains(slot.id);
  // Installing and starting belong to the worker. Overwriting them here would let
  // install_and_start's busy check accept a second job for the same engine.
  if (busy(slot.phase)) return;
  if (slot.running) {
    slot.phase = EnginePhase::running;
    slot.progress_pct = 100;
    const std::string where = loopback(slot.port);
    if (slot.id == kGliner2Id) {
      slot.message = slot.managed_by_quivra
                         ? "Managed by Quivra \u00B7 Live on " + where + " (0 B egress)"
                         : "External GLiNER2-PII live on " + where;
    } else {
      slot.message = slot.managed_by_quivra
                         ? "Managed by Quivra \u00B7 LFM3-1.7B MLX 4-bit live on " + where
                         : "Local LFM3 live on " + where;
    }
  } else if (slot.phase == EnginePhase::error) {
    return;
  } else if (slot.installed) {
    slot.phase = EnginePhase::stopped;
    slot.progress_pct = 0;
    slot.message = kInstalledIdle;
  } else {
    // The message is left as the job or the constructor last set it.
    slot.phase = EnginePhase::not_installed;
    slot.progress_pct = 0;
  }
}

void refresh_ollama_slot(EngineUnitStatus& slot) {
  const bool live = port_live(slot.port);
  // The model check connects only after the port has answered.
  const bool model = live && check_ollama_has_model(slot.port);
  slot.running = live;
  slot.installed = model;
  // Only installing is protected here; a pull reports installing until it succeeds.
  if (slot.phase == EnginePhase::installing) return;
  const std::string where = loopback(slot.port);
  if (model) {
    slot.phase = EnginePhase::running;
    slot.progress_pct = 100;
    slot.message = "lfm3 ready in local Ollama (" + where + ")";
  } else if (slot.phase == EnginePhase::error) {
    return;
  } else if (!live) {
    slot.phase = EnginePhase::stopped;
    slot.progress_pct = 0;
    slot.message = "Ollama not running on " + where;
  } else {
    slot.phase = EnginePhase::not_installed;
    slot.progress_pct = 0;
    slot.message = "Ollama live on :" + std::to_string(slot.port) +
                   " \u00B7 1-Click Pull lfm3 or pick installed model";
  }
}

// install_and_start filters out unknown ids, so the last branch is reached only from other
// callers.
std::expected<void, std::string> run_install_job(EngineState& state, const AppHandle& app,
                                                 std::string_view id) {
  if (id == kOllamaLfm3Id) return run_ollama_pull_lfm3(state, app);
  if (is_python_engine(id)) return run_install_python_engine(state, app, id);
  return std::unexpected("Unsupported engine");
}

void report_failure(EngineState& state, const AppHandle& app, std::string_view id,
                    const std::string& error) {
  // The error text fills both message and lastError, and progress drops to 0.
  update_status(state, app, id, EnginePhase::error, 0, error, error);
}

}  // namespace

LocalEngineManager::LocalEngineManager(EngineEnvironment environment)
    : state_(std::make_shared<EngineState>(std::move(environment))) {
  // Probed before the state is shared: nothing else can see it yet.
  auto& slots = state_->inner.slots;
  fill_python_slot(slots[0], state_->environment);
  fill_python_slot(slots[1], state_->environment);
  fill_ollama_slot(slots[2]);
}

// Stops children only. Jobs still running keep their own references to the state and may report
// after this.
LocalEngineManager::~LocalEngineManager() {
  stop_all();
}

LocalEnginesOverview LocalEngineManager::overview() const {
  std::lock_guard lock(state_->mutex);
  auto& inner = state_->inner;
  // Only an entry whose try_wait succeeded and returned an exit status is erased. A running child,
  // or one whose check failed, stays in the map.
  for (auto it = inner.procs.begin(); it != inner.procs.end();) {
    const auto status = it->second.try_wait();
    it = status.has_value() && status->has_value() ? inner.procs.erase(it) : std::next(it);
  }
  refresh_python_slot(inner.slots[0], inner, state_->environment);
  refresh_python_slot(inner.slots[1], inner, state_->environment);
  refresh_ollama_slot(inner.slots[2]);
  return snapshot_locked(*state_);
}

std::expected<LocalEnginesOverview, std::string> LocalEngineManager::install_and_start(
    std::string id, AppHandle app) const {
  if (!is_known_engine(id)) return std::unexpected("Unknown local engine id: " + id);
  {
    std::lock_guard lock(state_->mutex);
    EngineUnitStatus& slot = state_->inner.slots[slot_index(id)];
    // A busy slot returns its snapshot as a success, so a repeated click starts nothing and shows
    // no error.
    if (busy(slot.phase)) return snapshot_locked(*state_);
    // Under the same lock as the check, so a concurrent second call sees it and starts nothing.
    slot.phase = EnginePhase::installing;
    slot.progress_pct = 5;
    slot.message = "Starting 1-click local setup...";
    // Clears the previous failure so the reply does not show it beside the new install.
    slot.last_error.reset();
  }
  // The snapshot is taken before the job can report, so the reply shows the accepted state.
  auto snapshot = overview();
  start_job(JobKind::kInstall, std::move(id), std::move(app));
  return snapshot;
}

std::expected<LocalEnginesOverview, std::string> LocalEngineManager::start_installed(
    std::string id, AppHandle app) const {
  if (!is_python_engine(id)) {
    return std::unexpected("Only Quivra-managed sidecars support offline Start.");
  }
  if (!python_engine_installed(state_->environment, id)) {
    return install_and_start(std::move(id), std::move(app));
  }
  // Setting starting marks the slot busy before the worker exists, so install_and_start for this
  // id returns without a second job.
  update_status(*state_, app, id, EnginePhase::starting, 60,
                "Starting local 127.0.0.1 sidecar (100% offline)...");
  auto snapshot = overview();
  start_job(JobKind::kStart, std::move(id), std::move(app));
  return snapshot;
}

LocalEnginesOverview LocalEngineManager::stop_engine(std::string_view id,
                                                     const AppHandle& app) const {
  std::optional<ManagedProc> child;
  {
    std::lock_guard lock(state_->mutex);
    // extract takes the entry out under the lock, so no other stop or reap reaches this child; the
    // slower stop then runs unlocked.
    auto entry = state_->inner.procs.extract(std::string(id));
    if (!entry.empty()) child = std::move(entry.mapped());
  }
  if (child) stop_child(state_->environment, std::move(*child));
  // Reported even when no child was held. An engine started outside Quivra keeps running, and the
  // next refresh sees its port live.
  update_status(*state_, app, id, EnginePhase::stopped, 0, "Stopped cleanly \u00B7 RAM released");
  return overview();
}

std::expected<LocalEnginesOverview, std::string> LocalEngineManager::uninstall_engine(
    std::string_view id, const AppHandle& app) const {
  (void)stop_engine(id, app);
  if (is_python_engine(id)) {
    if (const auto root = state_->environment.engines_root()) {
      const fs::path directory = engine_dir(*root, id);
      std::error_code error;
      // symlink_status does not follow links, and neither does remove_all, so a link at the engine
      // path is removed itself, not its target.
      if (fs::exists(fs::symlink_status(directory, error))) {
        fs::remove_all(directory, error);
        if (error) {
          return std::unexpected("Failed to remove " + path_text(directory) + ": " +
                                 error.message());
        }
      }
    }
    // Also reached without an engines root, when there was nothing to remove.
    update_status(*state_, app, id, EnginePhase::not_installed, 0,
                  "Uninstalled local engine cleanly");
  }
  return overview();
}

void LocalEngineManager::stop_all() const {
  std::unordered_map<std::string, ManagedProc> procs;
  {
    std::lock_guard lock(state_->mutex);
    // The swap leaves the shared map empty under the lock, so each child is stopped in turn
    // without holding it.
    procs.swap(state_->inner.procs);
  }
  for (auto& [id, child] : procs) stop_child(state_->environment, std::move(child));
}

bool LocalEngineManager::wait_for_jobs(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(jobs_->mutex);
  // The predicate guards against spurious wakeups and returns true at once when no job is running.
  return jobs_->idle.wait_for(lock, timeout, [&] { return jobs_->running == 0; });
}

void LocalEngineManager::start_job(JobKind kind, std::string id, AppHandle app) const {
  {
    std::lock_guard lock(jobs_->mutex);
    // The count rises before the thread exists, so wait_for_jobs cannot see zero between accepting
    // a job and the worker starting.
    ++jobs_->running;
  }
  // finish captures the shared Jobs, not this, so a worker can finish after the manager is
  // destroyed.
  auto finish = [jobs = jobs_] {
    {
      std::lock_guard lock(jobs->mutex);
      --jobs->running;
    }
    jobs->idle.notify_all();
  };
  try {
    // The worker copies the state pointer, id and app handle. It is noexcept, so every exception
    // is caught inside and finish still runs.
    std::thread([state = state_, kind, id, app, finish]() noexcept {
      try {
        const auto result = kind == JobKind::kInstall
                                ? run_install_job(*state, app, id)
                                : spawn_and_wait_sidecar(*state, app, id, true);
        if (!result) report_failure(*state, app, id, result.error());
      } catch (const std::exception& error) {
        // Reporting can throw in turn; swallowing that keeps the noexcept worker from terminating
        // the process and lets finish run.
        try {
          report_failure(*state, app, id, std::string("Local engine job failed: ") + error.what());
        } catch (...) {
        }
      } catch (...) {
        try {
          report_failure(*state, app, id, "Local engine job failed.");
        } catch (...) {
        }
      }
      finish();
    }).detach();
  } catch (const std::exception& error) {
    finish();
    report_failure(*state_, app, id,
                   std::string("Could not start the engine job: ") + error.what());
  }
}

}  // namespace quivra_desktop_lib::engines
