// Round trips through the companion socket: a ping, and a sanitize of 512 KB (Tier 2 off), each
// on a fresh connection, as the companion application makes them. Both must stay far inside the
// 150 ms an exchange may take. Also what every loopback engine connection adds before it may
// carry text: finding the owner of its server end in the kernel's socket table.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "corpus.hpp"
#include "ipc_socket/socket_server.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "shell/headless/headless_shell.hpp"
#include "tiers/loopback_peer.hpp"

namespace {

using namespace quivra_desktop_lib;

struct Server {
  Server() {
    char pattern[] = "/tmp/quivra-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    lock_state(*state)->tiers.tier2_gliner_enabled = false;
    auto started = ipc_socket::start_socket_server(
        dir / "q.sock", app, state, {std::chrono::milliseconds(5000), 8, ::geteuid()});
    if (!started) std::abort();
    handle.emplace(std::move(*started));
  }
  ~Server() {
    handle.reset();
    shell->stop();
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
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

std::size_t round_trip(const std::filesystem::path& path, const std::string& request) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    sent += static_cast<std::size_t>(n);
  }
  std::size_t received = 0;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    received += static_cast<std::size_t>(n);
  ::close(fd);
  return received;
}

void BM_socket_ping(benchmark::State& bench) {
  Server server;
  const std::string request = "{\"op\":\"ping\"}\n";
  for (auto _ : bench) benchmark::DoNotOptimize(round_trip(server.dir / "q.sock", request));
}
BENCHMARK(BM_socket_ping)->Unit(benchmark::kMicrosecond);

void BM_socket_sanitize_512k(benchmark::State& bench) {
  Server server;
  const std::string text = quivra_bench::make_business_corpus(524'288);
  const std::string request =
      nlohmann::ordered_json{{"op", "sanitize"}, {"text", text}}.dump() + "\n";
  for (auto _ : bench) benchmark::DoNotOptimize(round_trip(server.dir / "q.sock", request));
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_socket_sanitize_512k)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_loopback_server_owner)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
