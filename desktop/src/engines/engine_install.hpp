#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "engines/engine_state.hpp"

// One-click installation of a Python engine into its own directory under the engines root.
namespace quivra_desktop_lib::engines {

// The exact package each engine installs into its environment.
inline constexpr std::string_view kGliner2Package = "gliner2[local]==2.1.0";
inline constexpr std::string_view kMlxVlmPackage = "mlx-vlm==0.7.11";

// Installs "gliner2" or "lfm3_mlx": a usable engines root, the engine directory, uv (found or
// fetched), a Python 3.12 environment (an existing one is reused), the engine's packages, its
// server script, its model weights, the ready marker; then launches it offline and waits for it.
// Reports each step through `update_status` (20, 42, 68 "installing", 88 "starting", then the
// launch's "running"). Returns the first step's error text. The MLX engine is refused at once
// where it cannot run. Blocks for the whole installation; worker thread.
[[nodiscard]] std::expected<void, std::string> run_install_python_engine(
    EngineState& state, const std::optional<AppHandle>& app, std::string_view id);

}  // namespace quivra_desktop_lib::engines
