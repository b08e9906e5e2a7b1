/*
 * Installs one of the two Python engines, reporting progress through `update_status` at 20, 42, 68
 * and 88. The steps run in a fixed order: check platform support, prepare the engine directory,
 * then find or bootstrap uv. Next come a Python 3.12 venv (if its interpreter is missing), the
 * recipe's package, server.py and a weights download by running the recipe's snippet in the venv.
 * Last are the ready marker and the sidecar start. The first failing step ends the install with
 * its message, and the earlier steps' files remain on disk.
 */
#include "engines/engine_install.hpp"

#include <system_error>

#include "engines/engine_layout.hpp"
#include "engines/private_file.hpp"
#include "engines/run_checked.hpp"
#include "engines/sidecar_launch.hpp"
#include "engines/sidecars/sidecar_scripts.hpp"
#include "engines/uv_bootstrap.hpp"

namespace quivra_desktop_lib::engines {
namespace {

namespace fs = std::filesystem;

// What differs between the two Python engines.
struct EngineRecipe {
  std::string_view packages_message;
  std::string_view package;
  std::string_view packages_label;
  // When true, "-U" is added to the pip command, so a package that is already installed gets
  // upgraded.
  bool upgrade;
  std::string_view script;
  std::string_view script_error;
  std::string_view weights_message;
  // Python source run with "-c" by the venv's interpreter; loading the model fetches its weights,
  // and the success path prints OK.
  std::string_view weights_code;
  std::string_view weights_label;
};

// Every id other than gliner2 gets the MLX recipe; `run_install_python_engine` rejects it first
// where MLX is unsupported.
EngineRecipe recipe(std::string_view id) {
  if (id == kGliner2Id) {
    return {"Installing gliner2[local] runtime dependencies...",
            kGliner2Package,
            "Install gliner2[local]",
            false,
            gliner2_server_script(),
            "Write gliner2 server.py failed: ",
            "Downloading GLiNER2-PII multilingual weights (~420 MB)...",
            "from gliner2 import GLiNER2; "
            "GLiNER2.from_pretrained('fastino/gliner2-privacy-filter-PII-multi'); print('OK')",
            "Download GLiNER2-PII weights"};
  }
  return {"Installing Apple Silicon MLX runtime (mlx-vlm>=0.7.11)...",
          kMlxVlmPackage,
          "Install mlx-vlm",
          true,
          lfm3_server_script(),
          "Write lfm3-mlx server.py failed: ",
          "Downloading LiquidAI LFM3-1.7B MLX 4-bit weights (~0.97 GB)...",
          "from mlx_vlm import load; load('LiquidAI/LFM3-1.7B-MLX-4bit'); print('OK')",
          "Download LFM3-1.7B-MLX-4bit weights"};
}

void report(EngineState& state, const std::optional<AppHandle>& app, std::string_view id,
            std::uint8_t progress, std::string_view message) {
  update_status(state, app, id, EnginePhase::installing, progress, std::string(message));
}

}  // namespace

std::expected<void, std::string> run_install_python_engine(EngineState& state,
                                                           const std::optional<AppHandle>& app,
                                                           std::string_view id) {
  const EngineEnvironment& environment = state.environment;
  // Only the non-gliner2 engine depends on `mlx_supported`.
  if (id != kGliner2Id && !environment.mlx_supported) {
    return std::unexpected(
        "LFM3 MLX needs macOS on Apple Silicon; it cannot be installed on Linux.");
  }
  const auto root = prepare_engines_root(environment);
  if (!root) return std::unexpected(root.error());
  const fs::path directory = engine_dir(*root, id);
  std::error_code error;
  // Creating a directory that already exists is not an error, so a rerun proceeds.
  fs::create_directories(directory, error);
  if (error) return std::unexpected("Failed to create engine dir: " + error.message());

  // An existing uv is used first; bootstrap only runs when none is found.
  auto uv = find_uv(environment, *root);
  if (!uv) {
    auto fetched = bootstrap_uv(state, app, id, *root);
    if (!fetched) return std::unexpected(fetched.error());
    uv = std::move(*fetched);
  }

  report(state, app, id, 20, "Provisioning isolated Python 3.12 runtime...");
  const fs::path venv = directory / ".venv";
  const fs::path python = venv_python(directory);
  // The non-throwing form treats a lookup error as a missing interpreter, which leads to a venv
  // creation. A rerun with the interpreter present skips that step.
  if (!fs::is_regular_file(python, error)) {
    auto made =
        run_checked(environment, ChildCommand{*uv, {"venv", "--python", "3.12", venv.string()}, {}},
                    "Create Python 3.12 venv");
    if (!made) return made;
  }

  const EngineRecipe steps = recipe(id);
  report(state, app, id, 42, steps.packages_message);
  // "--python" points uv's pip at the venv's interpreter without activating the venv.
  std::vector<std::string> install = {"pip", "install", "--python", python.string()};
  if (steps.upgrade) install.emplace_back("-U");
  install.emplace_back(steps.package);
  if (auto installed =
          run_checked(environment, ChildCommand{*uv, std::move(install), {}}, steps.packages_label);
      !installed) {
    return installed;
  }
  if (auto written = write_private_file(directory / "server.py", steps.script); !written) {
    return std::unexpected(std::string(steps.script_error) + written.error());
  }
  report(state, app, id, 68, steps.weights_message);
  if (auto weights = run_checked(environment,
                                 ChildCommand{python, {"-c", std::string(steps.weights_code)}, {}},
                                 steps.weights_label);
      !weights) {
    return weights;
  }

  // The marker is written only after every earlier step has succeeded.
  if (auto marked = write_private_file(ready_marker(directory), kReadyMarkerContent); !marked) {
    return std::unexpected("Write ready marker failed: " + marked.error());
  }
  update_status(state, app, id, EnginePhase::starting, 88,
                "Starting local 127.0.0.1 server (offline mode)...");
  return spawn_and_wait_sidecar(state, app, id, true);
}

}  // namespace quivra_desktop_lib::engines
