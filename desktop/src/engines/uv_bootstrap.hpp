#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app_handle.hpp"
#include "engines/engine_state.hpp"

// The uv package manager the installation drives: an existing one, or the pinned standalone build
// fetched into the engines root.
namespace quivra_desktop_lib::engines {

// The first regular file among: `bin/uv` under `root`, the environment's system candidates,
// `~/.local/bin/uv`, `~/.cargo/bin/uv`. None when there is none.
[[nodiscard]] std::optional<std::filesystem::path> find_uv(const EngineEnvironment& environment,
                                                           const std::filesystem::path& root);

// Fetches the pinned uv archive into `bin` under `root` with curl, checks its SHA-256 before
// anything is unpacked, unpacks it with tar and installs its uv (a regular file at the top or one
// directory down; links are never taken) as `bin/uv`, mode 0755. Reports "installing" 8 for
// `id` first. Returns the installed path, or the step's error text. Blocks; worker thread.
[[nodiscard]] std::expected<std::filesystem::path, std::string> bootstrap_uv(
    EngineState& state, const std::optional<AppHandle>& app, std::string_view id,
    const std::filesystem::path& root);

}  // namespace quivra_desktop_lib::engines
