#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app_handle.hpp"
#include "engines/child_process.hpp"
#include "engines/engine_environment.hpp"
#include "engines/engine_status.hpp"

namespace quivra_desktop_lib::engines {

inline constexpr std::string_view kEngineProgressEvent = "quivra://engine-progress";

// A child the manager started and has not yet stopped or reaped.
using ManagedProc = ChildProcess;

// What `mutex` guards: the three status slots in catalogue order and the children by engine id.
struct InnerEngineState {
  std::array<EngineUnitStatus, 3> slots;
  std::unordered_map<std::string, ManagedProc> procs;
};

// The engines' shared state. The manager and each of its worker threads hold it through a
// `std::shared_ptr`; `environment` is fixed at construction. Hold `mutex` only for reads and
// writes of `inner`: never while emitting, and never across a wait for a child.
struct EngineState {
  explicit EngineState(EngineEnvironment engine_environment);

  const EngineEnvironment environment;
  std::mutex mutex;
  InnerEngineState inner;
};

// The engines root as the front end shows it; empty without one. Requires nothing.
[[nodiscard]] std::string engines_dir_text(const EngineEnvironment& environment);

// Copies of the three slots and the engines root. Requires `state.mutex` held by the caller.
[[nodiscard]] LocalEnginesOverview snapshot_locked(const EngineState& state);

// The one way jobs and operations report: sets the slot chosen by `id` (unknown ids: the Ollama
// slot) to `phase`, `progress_pct` and `message`, replaces `lastError`, marks "running" engines
// installed and running, then, after unlocking, emits `quivra://engine-progress` with the whole
// snapshot when `app` is given (a refused emit is ignored). Any thread.
void update_status(EngineState& state, const std::optional<AppHandle>& app, std::string_view id,
                   EnginePhase phase, std::uint8_t progress_pct, std::string message,
                   std::optional<std::string> last_error = std::nullopt);

}  // namespace quivra_desktop_lib::engines
