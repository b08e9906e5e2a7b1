/*
 * Sets up a private home and a directory of fake tools for engine tests: a curl script that logs
 * its arguments and copies a prepared archive, a uv script packed into that archive, and a python
 * wrapper that runs the build's interpreter against stub modules. Tests steer the scripts through
 * control files in the fakes directory, such as curl_exit, pip_hold and pip_stderr, and read back
 * the call logs the scripts append to. environment() bundles these paths, four loopback ports and
 * short timeouts into the EngineEnvironment the code under test consumes.
 */
#include "support/engine_fakes.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engines/child_process.hpp"
#include "engines/engine_layout.hpp"
#include "engines/sha256.hpp"
#include "support/fake_loopback_server.hpp"

namespace quivra_test {

namespace fs = std::filesystem;
namespace engines = quivra_desktop_lib::engines;
using namespace std::chrono_literals;

namespace {

// Single-quoted for sh; the temporary paths hold no quote.
std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

}  // namespace

PortListener::PortListener(std::uint16_t port)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  const int reuse = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 64) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
}

PortListener::~PortListener() {
  ::close(fd_);
}

EngineFakes::EngineFakes() {
  fs::create_directories(home());
  fs::create_directories(fakes_dir());
  // Each engine gets its own unused loopback port, copied into every environment() result.
  ports_.lfm3 = unused_loopback_port();
  ports_.gemma4 = unused_loopback_port();
  ports_.ollama = unused_loopback_port();
  ports_.gliner2 = unused_loopback_port();
  write_file(stub_result_file(), R"({"entities":[]})");
  write_executable(fakes_dir() / "python_wrapper", stub_python_script());
  // The fake curl appends its arguments to curl_calls.log and exits with the status in curl_exit,
  // printing a 404 message when that status is nonzero; when the file is absent it succeeds and
  // copies uv-archive.tar.gz to the path given after -o.
  write_executable(fakes_dir() / "curl",
                   "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + quoted(fakes_dir() / "curl_calls.log") +
                       "\ncode=$(cat " + quoted(fakes_dir() / "curl_exit") +
                       " 2>/dev/null || echo 0)\n"
                       "if [ \"$code\" != 0 ]; then\n"
                       "  echo 'curl: (22) The requested URL returned error: 404' >&2\n"
                       "  exit \"$code\"\n"
                       "fi\n"
                       "out=\n"
                       "while [ $# -gt 0 ]; do\n"
                       "  if [ \"$1\" = -o ]; then out=$2; shift; fi\n"
                       "  shift\n"
                       "done\n"
                       "cp " +
                       quoted(fakes_dir() / "uv-archive.tar.gz") + " \"$out\"\n");
  // Made the way the product makes it, so later directories below it keep it private.
  if (!engines::prepare_engines_root(environment())) {
    throw std::runtime_error("engines root not ready");
  }
}

engines::EngineEnvironment EngineFakes::environment() const {
  engines::EngineEnvironment environment;
  environment.home = home();
  environment.process_path = "/usr/bin:/bin";
  environment.ports = ports_;
  environment.curl_program = fakes_dir() / "curl";
  environment.system_uv_candidates = {system_uv(), second_system_uv()};
  const auto pinned = engines::pinned_uv_download();
  // The URL comes from the pinned download when there is one; the hash is the one recorded by the
  // last make_uv_archive call, so it matches the archive the fake curl copies.
  environment.uv_download = engines::UvDownload{
      pinned ? pinned->url : "https://github.com/astral-sh/uv/releases/download/0.9.10/uv.tar.gz",
      archive_sha256_};
  environment.mlx_supported = false;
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
  return engines::engine_dir(engines_root(), id);
}

// QUIVRA_PYTHON3 is fixed at build time; an empty value means no interpreter, which has_python
// reports.
bool EngineFakes::has_python() {
  return !python().empty();
}

std::string EngineFakes::python() {
  return QUIVRA_PYTHON3;
}

// The wrapper sets the import path to the stub modules, turns off bytecode files, points
// QUIVRA_STUB_RESULT at the result file, which starts as an empty entity list, and execs the
// interpreter with the same arguments.
std::string EngineFakes::stub_python_script() const {
  return "#!/bin/sh\nexport PYTHONPATH='" + std::string(QUIVRA_SIDECAR_STUBS) +
         "'\nexport PYTHONDONTWRITEBYTECODE=1\nexport QUIVRA_STUB_RESULT=" +
         quoted(stub_result_file()) + "\nexec '" + python() + "' \"$@\"\n";
}

// Writes the wrapper where the engine's venv interpreter is expected, so that engine runs against
// the stubs without a real venv.
void EngineFakes::install_stub_python(std::string_view id) const {
  write_executable(engines::venv_python(engine_dir(id)), stub_python_script());
}

void EngineFakes::install_fake_python(std::string_view id, std::string_view body) const {
  write_executable(engines::venv_python(engine_dir(id)), "#!/bin/sh\n" + std::string(body));
}

void EngineFakes::mark_ready(std::string_view id) const {
  write_file(engines::ready_marker(engine_dir(id)), engines::kReadyMarkerContent);
}

// The fake uv logs each call. For venv it makes a bin directory under its fourth argument and
// copies the python wrapper in. For pip it waits while pip_hold exists, for at most 1500 polls of
// 0.02 s (about 30 s), then fails with pip_stderr's text if that file exists and succeeds
// otherwise. Any other command exits 2.
std::string EngineFakes::fake_uv_script() const {
  const fs::path fakes = fakes_dir();
  return "#!/bin/sh\necho \"$0 $*\" >> " + quoted(fakes / "uv_calls.log") +
         "\n"
         "case \"$1\" in\n"
         "  venv)\n"
         "    mkdir -p \"$4/bin\"\n"
         "    cp " +
         quoted(fakes / "python_wrapper") +
         " \"$4/bin/python\"\n"
         "    exit 0 ;;\n"
         "  pip)\n"
         "    n=0\n"
         "    while [ -f " +
         quoted(fakes / "pip_hold") +
         " ] && [ $n -lt 1500 ]; do sleep 0.02; n=$((n+1)); done\n"
         "    if [ -f " +
         quoted(fakes / "pip_stderr") + " ]; then cat " + quoted(fakes / "pip_stderr") +
         " >&2; exit 1; fi\n"
         "    echo 'Resolved 1 package'\n"
         "    exit 0 ;;\n"
         "esac\n"
         "echo \"fake uv: unknown command $1\" >&2\n"
         "exit 2\n";
}

void EngineFakes::install_fake_uv(const fs::path& path) const {
  write_executable(path, fake_uv_script());
}

std::vector<std::string> EngineFakes::uv_calls() const {
  return read_lines(fakes_dir() / "uv_calls.log");
}

void EngineFakes::fail_pip(const std::vector<std::string>& lines) const {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  write_file(fakes_dir() / "pip_stderr", text);
}

void EngineFakes::hold_pip() const {
  write_file(fakes_dir() / "pip_hold", "");
}

void EngineFakes::release_pip() const {
  fs::remove(fakes_dir() / "pip_hold");
}

// Builds the archive the fake curl serves, with uv at the top level, in one directory beside uvx,
// two directories deep, or reached through a symlink named uv, then records its SHA-256 for
// environment().
void EngineFakes::make_uv_archive(ArchiveLayout layout) {
  const fs::path source = fakes_dir() / "archive-source";
  fs::remove_all(source);
  fs::create_directories(source);
  switch (layout) {
    case ArchiveLayout::kTopLevel:
      install_fake_uv(source / "uv");
      break;
    case ArchiveLayout::kOneDirectory:
      install_fake_uv(source / "uv-x86_64-unknown-linux-gnu" / "uv");
      write_executable(source / "uv-x86_64-unknown-linux-gnu" / "uvx", "#!/bin/sh\n");
      break;
    case ArchiveLayout::kTwoDirectories:
      install_fake_uv(source / "outer" / "inner" / "uv");
      break;
    case ArchiveLayout::kLinkNamedUv:
      install_fake_uv(source / "real" / "uv-binary");
      // A relative link target, so the link still resolves after the tree is packed and unpacked
      // elsewhere.
      fs::create_symlink("real/uv-binary", source / "uv");
      break;
  }
  const fs::path archive = fakes_dir() / "uv-archive.tar.gz";
  const auto made = engines::run_inheriting(engines::ChildCommand{
      "/usr/bin/tar", {"-czf", archive.string(), "-C", source.string(), "."}, {}});
  if (!made || !made->success()) throw std::runtime_error("cannot build the uv archive");
  archive_sha256_ = engines::sha256_file_hex(archive).value();
}

void EngineFakes::set_curl_exit(int status) const {
  write_file(fakes_dir() / "curl_exit", std::to_string(status));
}

std::vector<std::string> EngineFakes::curl_calls() const {
  return read_lines(fakes_dir() / "curl_calls.log");
}

void EngineFakes::write_executable(const fs::path& path, std::string_view content) {
  write_file(path, content);
  fs::permissions(path, fs::perms(0755));
}

void EngineFakes::write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  // Truncates, so a rewrite replaces any earlier content.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string EngineFakes::read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file that does not exist yields no lines, so a log no script has written to reads as empty.
std::vector<std::string> EngineFakes::read_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace quivra_test
