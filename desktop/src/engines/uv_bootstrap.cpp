/*
 * Finds a uv executable among fixed candidates, or installs a pinned one under root/bin: curl
 * downloads the archive, its SHA-256 is checked against the pinned digest, tar unpacks it into a
 * scratch directory, and the uv found there is copied to bin/uv with mode 0755. Each failing step
 * returns a message and skips the rest; the archive and scratch directory are removed on several
 * paths.
 */
#include "engines/uv_bootstrap.hpp"

#include <system_error>

#include "engines/run_checked.hpp"
#include "engines/sha256.hpp"

namespace quivra_desktop_lib::engines {
namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
  std::error_code error;
  // A path that cannot be checked counts as not a file.
  return fs::is_regular_file(path, error);
}

// Without following links: an entry that is a link is neither a file nor a directory here.
fs::file_type own_type(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type();
}

// The uv in the unpack directory: a regular file named "uv" at the top, or inside a directory at
// the top; the first in listing order wins.
std::optional<fs::path> find_unpacked_uv(const fs::path& extract) {
  std::error_code error;
  // An unreadable extract directory yields no uv rather than an error.
  fs::directory_iterator entries(extract, error);
  if (error) return std::nullopt;
  for (const auto& entry : entries) {
    const auto& path = entry.path();
    const auto type = own_type(path);
    if (type == fs::file_type::regular && path.filename() == "uv") return path;
    // Only one level below the top is searched.
    if (type == fs::file_type::directory && own_type(path / "uv") == fs::file_type::regular) {
      return path / "uv";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> find_uv(const EngineEnvironment& environment, const fs::path& root) {
  // Order is priority: the installed bin/uv first, then the system candidates, then ~/.local/bin
  // and ~/.cargo/bin; is_file follows links, unlike own_type.
  std::vector<fs::path> candidates = {root / "bin" / "uv"};
  for (const auto& system : environment.system_uv_candidates) candidates.push_back(system);
  if (environment.home) {
    candidates.push_back(*environment.home / ".local" / "bin" / "uv");
    candidates.push_back(*environment.home / ".cargo" / "bin" / "uv");
  }
  for (const auto& candidate : candidates) {
    if (is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::expected<fs::path, std::string> bootstrap_uv(EngineState& state,
                                                  const std::optional<AppHandle>& app,
                                                  std::string_view id, const fs::path& root) {
  const EngineEnvironment& environment = state.environment;
  update_status(state, app, id, EnginePhase::installing, 8,
                "Bootstrapping standalone uv package manager (~14 MB)...");
  const fs::path bin = root / "bin";
  std::error_code error;
  fs::create_directories(bin, error);
  if (error) return std::unexpected("Failed to create " + bin.string() + ": " + error.message());
  if (!environment.uv_download) {
    return std::unexpected("No pinned uv build exists for this platform.");
  }
  const fs::path archive = bin / "uv.tar.gz";
  const fs::path extract = bin / "extract";
  // curl and tar both get the proxy and CA-bundle variables, so the download works behind a proxy.
  const auto children = install_child_environment(environment);

  const auto fetched = run_inheriting(
      ChildCommand{environment.curl_program,
                   {"-fsSL", "--retry", "2", "-o", archive.string(), environment.uv_download->url},
                   children});
  if (!fetched) return std::unexpected("curl failed to download uv: " + fetched.error());
  if (!fetched->success()) {
    return std::unexpected(
        "Failed to download standalone uv binary (check internet connectivity).");
  }
  const auto digest = sha256_file_hex(archive);
  // A failed hash and a mismatch are treated alike and the archive is deleted, so a bad download
  // never reaches tar.
  if (!digest || *digest != environment.uv_download->sha256) {
    fs::remove(archive, error);
    return std::unexpected("Downloaded uv archive failed its SHA-256 check.");
  }

  // Leftovers of an earlier unpack are removed first, so find_unpacked_uv sees only this archive's
  // entries.
  fs::remove_all(extract, error);
  fs::create_directories(extract, error);
  if (error) return std::unexpected("Failed to create extract dir: " + error.message());
  const auto unpacked = run_inheriting(ChildCommand{
      environment.tar_program, {"-xzf", archive.string(), "-C", extract.string()}, children});
  if (!unpacked) return std::unexpected("tar extract failed: " + unpacked.error());
  // Once tar has run, the archive is removed whatever its exit status.
  fs::remove(archive, error);
  if (!unpacked->success()) return std::unexpected("Failed to unpack uv archive.");

  const auto found = find_unpacked_uv(extract);
  if (!found) {
    fs::remove_all(extract, error);
    return std::unexpected("Unpacked archive did not contain uv binary.");
  }
  const fs::path uv = bin / "uv";
  // A dangling link left there would be written through.
  fs::remove(uv, error);
  fs::copy_file(*found, uv, fs::copy_options::overwrite_existing, error);
  if (error) return std::unexpected("Failed to install uv binary: " + error.message());
  // Mode 0755 makes the copied binary executable.
  fs::permissions(uv, fs::perms(0755), error);
  fs::remove_all(extract, error);
  return uv;
}

}  // namespace quivra_desktop_lib::engines
