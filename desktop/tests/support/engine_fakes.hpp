#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engines/engine_environment.hpp"
#include "support/temp_dir.hpp"

namespace quivra_test {

// A world for the local engines in a temporary directory: a home whose engines root is ready,
// free loopback ports, short waits, and fake programs. Nothing in it downloads or installs.
//
// - uv: a fake that logs each call, makes `venv` a directory whose `bin/python` is Debian's
//   python3 seeing the stub model packages, and lets `pip install` succeed, fail with given
//   standard error lines or wait until released. It stands where the test puts it: a system
//   location (`system_uv()`, in place of /opt/homebrew/bin/uv), or inside the uv archive.
// - curl: a fake that logs its arguments and copies the uv archive to its `-o` path, or fails
//   with a chosen exit status.
// - tar: the real one.
// A listener on a chosen 127.0.0.1 port that never accepts: a connection attempt succeeds, which
// is all a port probe asks. The port is free again once it goes.
class PortListener {
 public:
  explicit PortListener(std::uint16_t port);
  ~PortListener();
  PortListener(const PortListener&) = delete;
  PortListener& operator=(const PortListener&) = delete;

 private:
  int fd_ = -1;
};

class EngineFakes {
 public:
  enum class ArchiveLayout { kTopLevel, kOneDirectory, kTwoDirectories, kLinkNamedUv };

  EngineFakes();
  EngineFakes(const EngineFakes&) = delete;
  EngineFakes& operator=(const EngineFakes&) = delete;

  // The engines' environment: the temporary home, free ports, the fake programs, the archive's
  // SHA-256, waits of a few seconds at most. MLX is unsupported, as on Linux.
  [[nodiscard]] quivra_desktop_lib::engines::EngineEnvironment environment() const;
  [[nodiscard]] std::filesystem::path home() const { return dir_.path() / "home"; }
  [[nodiscard]] std::filesystem::path engines_root() const;
  [[nodiscard]] std::filesystem::path engine_dir(std::string_view id) const;
  // Where the fakes keep their programs, control files and logs.
  [[nodiscard]] std::filesystem::path fakes_dir() const { return dir_.path() / "fakes"; }
  [[nodiscard]] const quivra_desktop_lib::LoopbackPorts& ports() const { return ports_; }

  // Whether Debian's python3 is there to run the sidecar scripts, and its path (empty without).
  [[nodiscard]] static bool has_python();
  [[nodiscard]] static std::string python();
  // Makes engine `id`'s `.venv/bin/python` a python3 that sees the stub model packages; the stub
  // extractor answers from `stub_result_file()`.
  void install_stub_python(std::string_view id) const;
  // Makes engine `id`'s `.venv/bin/python` the shell script `body` (after "#!/bin/sh").
  void install_fake_python(std::string_view id, std::string_view body) const;
  [[nodiscard]] std::filesystem::path stub_result_file() const {
    return fakes_dir() / "stub_result.json";
  }
  // Writes the ready marker of engine `id`.
  void mark_ready(std::string_view id) const;

  // The first of the environment's system uv locations.
  [[nodiscard]] std::filesystem::path system_uv() const { return fakes_dir() / "homebrew" / "uv"; }
  [[nodiscard]] std::filesystem::path second_system_uv() const {
    return fakes_dir() / "usr-local" / "uv";
  }
  // Puts the fake uv at `path`.
  void install_fake_uv(const std::filesystem::path& path) const;
  // Every uv call so far as "{uv path} {arguments}".
  [[nodiscard]] std::vector<std::string> uv_calls() const;
  // From now on `pip install` writes `lines` to standard error and exits 1.
  void fail_pip(const std::vector<std::string>& lines) const;
  // `pip install` waits (up to 30 s) until `release_pip`.
  void hold_pip() const;
  void release_pip() const;

  // The uv archive the fake curl hands out, built with the real tar; its SHA-256 goes into
  // `environment()`.
  void make_uv_archive(ArchiveLayout layout);
  [[nodiscard]] const std::string& archive_sha256() const { return archive_sha256_; }
  // The fake curl exits with `status` (22: the server refused) without writing anything.
  void set_curl_exit(int status) const;
  // Every curl call so far, its arguments joined by spaces.
  [[nodiscard]] std::vector<std::string> curl_calls() const;

  // Writes `content` to `path` with mode 0755, creating the parents.
  static void write_executable(const std::filesystem::path& path, std::string_view content);
  static void write_file(const std::filesystem::path& path, std::string_view content);
  [[nodiscard]] static std::string read_file(const std::filesystem::path& path);
  [[nodiscard]] static std::vector<std::string> read_lines(const std::filesystem::path& path);

 private:
  [[nodiscard]] std::string stub_python_script() const;
  [[nodiscard]] std::string fake_uv_script() const;

  quivra_desktop_lib::testing::TempDir dir_;
  quivra_desktop_lib::LoopbackPorts ports_;
  std::string archive_sha256_;
};

}  // namespace quivra_test
