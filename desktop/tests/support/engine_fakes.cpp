#include "support/engine_fakes.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engines/engine_layout.hpp"
#include "support/fake_loopback_server.hpp"

namespace quivra_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

EngineFakes::EngineFakes() {
  fs::create_directories(home());
  fs::create_directories(fakes_dir());
  ports_.lfm3 = unused_loopback_port();
  ports_.gemma4 = unused_loopback_port();
  ports_.ollama = unused_loopback_port();
  ports_.gliner2 = unused_loopback_port();
  write_file(stub_result_file(), R"({"entities":[]})");
  // Made the way the product makes it, so later directories below it keep it private.
  if (!quivra_desktop_lib::engines::prepare_engines_root(environment())) {
    throw std::runtime_error("engines root not ready");
  }
}

quivra_desktop_lib::engines::EngineEnvironment EngineFakes::environment() const {
  quivra_desktop_lib::engines::EngineEnvironment environment;
  environment.home = home();
  environment.process_path = "/usr/bin:/bin";
  environment.ports = ports_;
  environment.launch_wait = 20s;
  environment.launch_poll = 25ms;
  environment.stop_grace = 2s;
  environment.stop_poll = 20ms;
  return environment;
}

fs::path EngineFakes::engines_root() const {
  return home() / ".quivra" / "engines";
}

fs::path EngineFakes::engine_dir(std::string_view id) const {
  return quivra_desktop_lib::engines::engine_dir(engines_root(), id);
}

bool EngineFakes::has_python() {
  return !python().empty();
}

std::string EngineFakes::python() {
  return QUIVRA_PYTHON3;
}

void EngineFakes::install_stub_python(std::string_view id) const {
  install_fake_python(id, "export PYTHONPATH='" + std::string(QUIVRA_SIDECAR_STUBS) +
                              "'\nexport PYTHONDONTWRITEBYTECODE=1\nexport QUIVRA_STUB_RESULT='" +
                              stub_result_file().string() + "'\nexec '" +
                              std::string(QUIVRA_PYTHON3) + "' \"$@\"\n");
}

void EngineFakes::install_fake_python(std::string_view id, std::string_view body) const {
  write_executable(quivra_desktop_lib::engines::venv_python(engine_dir(id)),
                   "#!/bin/sh\n" + std::string(body));
}

void EngineFakes::write_executable(const fs::path& path, std::string_view content) {
  write_file(path, content);
  fs::permissions(path, fs::perms(0755));
}

void EngineFakes::write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string EngineFakes::read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quivra_test
