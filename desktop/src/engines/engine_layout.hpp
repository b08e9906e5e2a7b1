#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "engines/engine_environment.hpp"

// Where the local engines live on disk: the engines root under the user's home, one directory per
// Python engine with its virtual environment, server script, log and ready marker, and the PATH
// every engine child process gets.
namespace quivra_desktop_lib::engines {

inline constexpr std::string_view kReadyMarkerName = ".quivra_ready_v1";
inline constexpr std::string_view kReadyMarkerContent = "ready-v1\n";

// `gliner2` for "gliner2", `lfm3-mlx` for "lfm3_mlx", `misc` for any other id, under `root`.
// Creates nothing.
[[nodiscard]] std::filesystem::path engine_dir(const std::filesystem::path& root,
                                               std::string_view id);
// `.venv/bin/python` in `engine_directory`.
[[nodiscard]] std::filesystem::path venv_python(const std::filesystem::path& engine_directory);
[[nodiscard]] std::filesystem::path ready_marker(const std::filesystem::path& engine_directory);
// Whether the ready marker and the interpreter are both regular files (links followed: a
// virtual environment's interpreter is usually a link). Never fails.
[[nodiscard]] bool is_engine_installed(const std::filesystem::path& engine_directory);

// The PATH of engine children: the private `bin` under the engines root, `~/.local/bin`,
// `~/.cargo/bin`, /opt/homebrew/bin, /usr/local/bin, /usr/bin, /bin, then the application's PATH
// when it is valid UTF-8; joined with ':'. Entries from paths have invalid UTF-8 replaced.
[[nodiscard]] std::string enriched_path(const EngineEnvironment& environment);

// The engines root, made ready for use: HOME must be set and absolute; the root is created 0700
// (with `~/.quivra`) when missing, and must then be a real directory (not a link) owned by this
// user with no access for group or others. Error: "Cannot use the local engines directory: {why}".
[[nodiscard]] std::expected<std::filesystem::path, std::string> prepare_engines_root(
    const EngineEnvironment& environment);

// `path` as text with invalid UTF-8 replaced.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace quivra_desktop_lib::engines
