// Round trips through the companion socket, each on a fresh connection as the companion
// application makes them, against the goals for the socket: a ping next to the same exchange with
// a minimal Unix-socket echo server, a sanitize of 4 KB, and a scrub of 64 KB next to the engine
// alone with the same settings. Ends with a table of the targets. Runs with the allocator settings
// of the product, since their cost is part of every exchange. Also what every loopback engine
// connection adds before it may carry text: finding the owner of its server end.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corpus.hpp"
#include "ipc_socket/socket_server.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "quivra_core/engine.hpp"
#include "shell/headless/headless_shell.hpp"
#include "support/wipe_on_free.hpp"
#include "target_reporter.hpp"
#include "tiers/loopback_peer.hpp"
#include "tiers/tier2_prefetch.hpp"
#include "tiers/tier_environment.hpp"

namespace {

using namespace quivra_desktop_lib;
namespace fs = std::filesystem;

fs::path temp_dir() {
  char pattern[] = "/tmp/quivra-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) std::abort();
  return made;
}

sockaddr_un unix_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  return address;
}

// A loopback port on which nothing listens: Tier 2 finds no sidecar there and runs its built-in
// recogniser, without the bench depending on what else runs on the machine.
class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
  }
  ~ClosedLoopbackPort() { ::close(fd_); }
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// The program's socket server with the default tier settings.
struct Server {
  Server() {
    lock_state(*state)->tiers.tier2_port = sidecar.port();
    auto started = ipc_socket::start_socket_server(
        dir / "q.sock", app, state, {std::chrono::milliseconds(5000), 8, ::geteuid()});
    if (!started) std::abort();
    handle.emplace(std::move(*started));
  }
  ~Server() {
    handle.reset();
    shell->stop();
    fs::remove_all(dir);
  }

  fs::path dir = temp_dir();
  ClosedLoopbackPort sidecar;
  std::shared_ptr<quivra_core::SimulatedClock> clock =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<shell::headless::HeadlessShell> shell =
      std::make_shared<shell::headless::HeadlessShell>(clock);
  AppHandle app{shell, std::make_shared<platform::simulated::SimulatedDesktop>(), clock,
                Environment::with({})};
  std::shared_ptr<state::DesktopState> state =
      std::make_shared<state::DesktopState>(clock, Environment::with({}));
  std::optional<ipc_socket::SocketServerHandle> handle;
};

// The least a Unix-socket server can do per exchange: accept, read a line, write it back, close.
class EchoServer {
 public:
  EchoServer() : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const auto address = unix_address(path());
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, SOMAXCONN) != 0) {
      std::abort();
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~EchoServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    fs::remove_all(dir_);
  }
  [[nodiscard]] fs::path path() const { return dir_ / "echo.sock"; }

 private:
  void serve() {
    for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ::close(fd)) {
      std::string line;
      char buffer[4096];
      for (ssize_t n; line.find('\n') == std::string::npos &&
                      (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        line.append(buffer, static_cast<std::size_t>(n));
      }
      (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    }
  }

  fs::path dir_ = temp_dir();
  int listener_;
  std::thread thread_;
};

std::size_t round_trip(const fs::path& path, const std::string& request) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto address = unix_address(path);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    sent += static_cast<std::size_t>(n);
  }
  std::size_t received = 0;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    received += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (received == 0) std::abort();  // an exchange without a reply is a fault, not a fast run
  return received;
}

const std::string kPing = "{\"op\":\"ping\"}\n";

std::string sanitize_request(std::size_t size) {
  const std::string text = quivra_bench::make_business_corpus(size);
  return nlohmann::ordered_json{{"op", "sanitize"}, {"text", text}}.dump() + "\n";
}

void BM_echo_ping(benchmark::State& bench) {
  EchoServer server;
  for (auto _ : bench) benchmark::DoNotOptimize(round_trip(server.path(), kPing));
}
BENCHMARK(BM_echo_ping)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_socket_ping(benchmark::State& bench) {
  Server server;
  for (auto _ : bench) benchmark::DoNotOptimize(round_trip(server.dir / "q.sock", kPing));
}
BENCHMARK(BM_socket_ping)->Unit(benchmark::kMicrosecond)->UseRealTime();

void socket_sanitize(benchmark::State& bench, std::size_t size) {
  Server server;
  const std::string request = sanitize_request(size);
  for (auto _ : bench) benchmark::DoNotOptimize(round_trip(server.dir / "q.sock", request));
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * size));
}

void BM_socket_sanitize_4k(benchmark::State& bench) {
  socket_sanitize(bench, 4096);
}
BENCHMARK(BM_socket_sanitize_4k)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_socket_sanitize_64k(benchmark::State& bench) {
  socket_sanitize(bench, 65'536);
}
BENCHMARK(BM_socket_sanitize_64k)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_socket_sanitize_512k(benchmark::State& bench) {
  socket_sanitize(bench, 524'288);
}
BENCHMARK(BM_socket_sanitize_512k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scrub the socket runs for the 64 KB exchange, without the socket and its JSON: the same
// engine and tier settings, Tier 2 collected first (the closed sidecar port, then the built-in
// recogniser), then the scrub without Tier 3 on one vault.
void BM_engine_sanitize_64k(benchmark::State& bench) {
  Server server;
  const std::string text = quivra_bench::make_business_corpus(65'536);
  const auto [config, tier_settings] = [&] {
    auto state = lock_state(*server.state);
    return std::pair(state->engine_config(), state->tiers);
  }();
  const tiers::TierEnvironment env = tiers::tier_environment(server.app);
  quivra_core::vault::SessionVault vault(server.clock);
  for (auto _ : bench) {
    auto prefetch = tiers::prefetch_tier2(text, config, tier_settings, *server.clock, env);
    benchmark::DoNotOptimize(
        tiers::scrub_without_tier3(text, config, tier_settings, &prefetch, vault, env));
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * text.size()));
}
BENCHMARK(BM_engine_sanitize_64k)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_loopback_server_owner(benchmark::State& bench) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(client, reinterpret_cast<const sockaddr*>(&address), length) != 0) std::abort();
  for (auto _ : bench) {
    benchmark::DoNotOptimize(quivra_desktop_lib::tiers::server_end_owner(client));
  }
  ::close(client);
  ::close(listener);
}
BENCHMARK(BM_loopback_server_owner)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  quivra_desktop_lib::support::ensure_wipe_on_free(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using quivra_bench::Target;
  std::vector<Target> targets = {
      {Target::Kind::kMaxMilliseconds, "BM_socket_ping/real_time", "", 0.5},
      {Target::Kind::kMaxMilliseconds, "BM_socket_sanitize_4k/real_time", "", 1},
      {Target::Kind::kMaxRatio, "BM_socket_sanitize_64k/real_time",
       "BM_engine_sanitize_64k/real_time", 2},
  };
  quivra_bench::TargetReporter reporter(std::move(targets), {});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
