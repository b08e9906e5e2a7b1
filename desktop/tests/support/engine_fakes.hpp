#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engines/engine_environment.hpp"
#include "support/temp_dir.hpp"

namespace quivra_test {

// A world for the local engines in a temporary directory: a home whose engines root is ready,
// free loopback ports, short waits, and fake programs. Nothing in it downloads or installs.
class EngineFakes {
 public:
  EngineFakes();
  EngineFakes(const EngineFakes&) = delete;
  EngineFakes& operator=(const EngineFakes&) = delete;

  // The engines' environment: the temporary home, free ports, waits of a few seconds at most.
  [[nodiscard]] quivra_desktop_lib::engines::EngineEnvironment environment() const;
  [[nodiscard]] std::filesystem::path home() const { return dir_.path() / "home"; }
  [[nodiscard]] std::filesystem::path engines_root() const;
  [[nodiscard]] std::filesystem::path engine_dir(std::string_view id) const;
  // Where the fakes keep their programs, control files and logs.
  [[nodiscard]] std::filesystem::path fakes_dir() const { return dir_.path() / "fakes"; }
  [[nodiscard]] const quivra_desktop_lib::LoopbackPorts& ports() const { return ports_; }

  // Whether Debian's python3 is there to run the sidecar scripts.
  [[nodiscard]] static bool has_python();
  // Its path; empty without one.
  [[nodiscard]] static std::string python();
  // Makes engine `id`'s `.venv/bin/python` a python3 that sees the stub model packages; the stub
  // extractor answers from `stub_result_file()`.
  void install_stub_python(std::string_view id) const;
  // Makes engine `id`'s `.venv/bin/python` the shell script `body` (after "#!/bin/sh").
  void install_fake_python(std::string_view id, std::string_view body) const;
  [[nodiscard]] std::filesystem::path stub_result_file() const {
    return fakes_dir() / "stub_result.json";
  }

  // Writes `content` to `path` with mode 0755, creating the parents.
  static void write_executable(const std::filesystem::path& path, std::string_view content);
  static void write_file(const std::filesystem::path& path, std::string_view content);
  [[nodiscard]] static std::string read_file(const std::filesystem::path& path);

 private:
  quivra_desktop_lib::testing::TempDir dir_;
  quivra_desktop_lib::LoopbackPorts ports_;
};

}  // namespace quivra_test
