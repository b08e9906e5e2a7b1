/*
 * Holds the engines' shared state and the single reporting path, which writes one slot and
 * broadcasts the whole snapshot. The constructor seeds the slots from the catalogue; update_status
 * changes a slot and copies the snapshot under the mutex, then emits only after the lock is
 * released.
 */
#include "engines/engine_state.hpp"

#include "engines/engine_layout.hpp"

namespace quivra_desktop_lib::engines {

EngineState::EngineState(EngineEnvironment engine_environment)
    : environment(std::move(engine_environment)) {
  inner.slots = engine_catalogue(environment.ports);
}

std::string engines_dir_text(const EngineEnvironment& environment) {
  const auto root = environment.engines_root();
  return root ? path_text(*root) : std::string();
}

LocalEnginesOverview snapshot_locked(const EngineState& state) {
  // The slot order matches the catalogue order: 0 is GLiNER2, 1 is LFM3 on MLX, 2 is Ollama.
  return LocalEnginesOverview{engines_dir_text(state.environment), state.inner.slots[0],
                              state.inner.slots[1], state.inner.slots[2]};
}

void update_status(EngineState& state, const std::optional<AppHandle>& app, std::string_view id,
                   EnginePhase phase, std::uint8_t progress_pct, std::string message,
                   std::optional<std::string> last_error) {
  LocalEnginesOverview snapshot;
  {
    std::lock_guard lock(state.mutex);
    EngineUnitStatus& slot = state.inner.slots[slot_index(id)];
    slot.phase = phase;
    slot.progress_pct = progress_pct;
    slot.message = std::move(message);
    slot.last_error = std::move(last_error);
    // Only "running" sets these flags. Other phases leave installed and running unchanged until a
    // later refresh probes them.
    if (phase == EnginePhase::running) {
      slot.installed = true;
      slot.running = true;
    }
    snapshot = snapshot_locked(state);
  }
  if (app) (void)app->shell().emit(kEngineProgressEvent, to_json(snapshot));
}

}  // namespace quivra_desktop_lib::engines
