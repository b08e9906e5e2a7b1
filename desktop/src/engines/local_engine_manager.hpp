#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "engines/engine_state.hpp"

namespace quivra_desktop_lib::engines {

// The one manager of the local engines: status snapshots, the install, pull and start jobs (each
// on a detached worker thread holding the shared state, never the manager), and the children it
// started. Releasing the manager stops those children; a worker's end stops nothing. All
// operations may be called from any thread and return at once, except that a stop waits for its
// child (up to the stop grace).
//
// The GLiNER2 engine runs on the manager's own port (`LoopbackPorts::gliner2`, 8192 in the
// product) whatever port the Tier 2 settings name. Ollama counts as having the model when its
// model list mentions "lfm3" anywhere.
class LocalEngineManager {
 public:
  // Fills the three slots from disk, the ports and Ollama's model list (no lock is held while
  // probing).
  explicit LocalEngineManager(EngineEnvironment environment);
  ~LocalEngineManager();
  LocalEngineManager(const LocalEngineManager&) = delete;
  LocalEngineManager& operator=(const LocalEngineManager&) = delete;

  // Reaps exited children, refreshes every slot from disk and the ports, and returns the snapshot.
  // Holds the lock for the refresh (bounded probes).
  [[nodiscard]] LocalEnginesOverview overview() const;

  // Accepts a one-click install (Python engines) or model pull (Ollama) and starts it on a worker;
  // returns the snapshot. While that engine is installing or starting, returns the snapshot and
  // starts nothing. Error: "Unknown local engine id: {}" (nothing changes).
  [[nodiscard]] std::expected<LocalEnginesOverview, std::string> install_and_start(
      std::string id, AppHandle app) const;

  // Starts an installed Python engine offline on a worker; one that is not installed is
  // installed instead. Error: "Only Quivra-managed sidecars support offline Start." for any other
  // id.
  [[nodiscard]] std::expected<LocalEnginesOverview, std::string> start_installed(
      std::string id, AppHandle app) const;

  // Stops the engine's child if we hold one (outside the lock), reports "stopped" (unknown ids:
  // the Ollama slot) and returns a fresh snapshot.
  [[nodiscard]] LocalEnginesOverview stop_engine(std::string_view id, const AppHandle& app) const;

  // Stops the engine, then removes a Python engine's directory and reports "not_installed".
  // Ollama's model is left alone. Error: "Failed to remove {dir}: {system text}".
  [[nodiscard]] std::expected<LocalEnginesOverview, std::string> uninstall_engine(
      std::string_view id, const AppHandle& app) const;

  // Stops every child we hold; no status change, no event.
  void stop_all() const;

  // Waits up to `timeout` until no job of this manager runs; true when none does.
  bool wait_for_jobs(std::chrono::milliseconds timeout) const;

  [[nodiscard]] const std::shared_ptr<EngineState>& state() const noexcept { return state_; }

 private:
  struct Jobs {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
  };
  enum class JobKind { kInstall, kStart };

  void start_job(JobKind kind, std::string id, AppHandle app) const;

  std::shared_ptr<EngineState> state_;
  std::shared_ptr<Jobs> jobs_ = std::make_shared<Jobs>();
};

}  // namespace quivra_desktop_lib::engines
