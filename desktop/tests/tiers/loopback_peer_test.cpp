/*
 * Tests the guard that keeps loopback clients from talking to servers run by other local users.
 * uid_min_of_login_defs reads the first regular uid from login.defs text. PeerOwnerPolicy trusts
 * our own uid and anything below that limit. socket_owner_in_table finds who owns a connection's
 * server end in a kernel TCP table file, and server_end_owner does this for a live client socket.
 * Finally each loopback client is aimed at a listener run as another user and must refuse it
 * without sending a byte, while a system account's listener is trusted. The ForeignPeers tests
 * need root and skip without it.
 */
#include "tiers/loopback_peer.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engines/ollama_pull.hpp"
#include "support/fake_loopback_server.hpp"
#include "support/foreign_listener.hpp"
#include "support/temp_dir.hpp"
#include "tiers/gliner_client.hpp"
#include "tiers/loopback_http.hpp"
#include "tiers/loopback_socket.hpp"
#include "tiers/model_discovery.hpp"
#include "tiers/tier3_audit.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

using namespace std::chrono_literals;
using quivra_test::ForeignListener;

// Only the exact key counts, and the last setting wins. Values take C-style bases, so 0x3E8 and
// 01750 both read as 1000. Quotes and a trailing CR are stripped, and trailing junk yields no
// value.
TEST(LoginDefs, UidMinIsReadAsTheSystemToolsReadIt) {
  struct Row {
    const char* name;
    std::string text;
    std::optional<uid_t> uid_min;
  };
  const std::vector<Row> rows = {
      {"debian layout", "MAIL_DIR /var/mail\n#\nUID_MIN\t\t\t 1000\nUID_MAX\t\t\t60000\n", 1000},
      {"not set", "UID_MAX 60000\n", std::nullopt},
      {"commented out", "#UID_MIN 500\n", std::nullopt},
      {"longer keys ending in UID_MIN do not count", "SUB_UID_MIN 100000\nSYS_UID_MIN 100\n",
       std::nullopt},
      {"the last setting wins", "UID_MIN 500\nUID_MIN 2000\n", 2000},
      {"hexadecimal", "UID_MIN 0x3E8", 1000},
      {"octal", "UID_MIN 01750\n", 1000},
      {"quoted", "UID_MIN \"1500\"\r\n", 1500},
      {"not a number", "UID_MIN 10x0\n", std::nullopt},
      {"no value", "UID_MIN\n", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(uid_min_of_login_defs(row.text), row.uid_min);
  }
}

TEST(PeerOwnerPolicy, TrustsOnlyUsAndSystemAccounts) {
  // Our uid is 1001 and the limit is 1000. So 0 and 999 are trusted as system accounts, while
  // 1000, 1002 and 65534 belong to other users.
  const PeerOwnerPolicy policy{1001, 1000};
  EXPECT_TRUE(policy.trusts(1001));
  EXPECT_TRUE(policy.trusts(0));
  EXPECT_TRUE(policy.trusts(999));
  EXPECT_FALSE(policy.trusts(1000));
  EXPECT_FALSE(policy.trusts(1002));
  EXPECT_FALSE(policy.trusts(65534));
}

// One row as the kernel prints it; `state` 01 established, 03 half-open, 05/06 closing.
std::string row(std::string_view local, std::string_view remote, std::string_view state,
                unsigned uid) {
  // The uid is the eighth whitespace-separated field, counting the slot number; the inode and
  // timers around it are filler.
  return "   7: " + std::string(local) + " " + std::string(remote) + " " + std::string(state) +
         " 00000000:00000000 00:00000000 00000000 " + std::to_string(uid) +
         "        0 4242 1 0000000000000000 20 4 30 10 -1\n";
}

// The file starts with this header, which the reader has to skip rather than parse as a row.
constexpr std::string_view kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";
// Address:port pairs in the table's hex notation. The server end is the row whose local side is
// kServer and remote side is kClient.
constexpr std::string_view kServer = "0100007F:2000";
constexpr std::string_view kClient = "0100007F:C350";

TEST(SocketTable, FindsTheOpenServerEndOfThePair) {
  // A listening row has a zero remote address and never matches a connected pair.
  const std::string listening = row(kServer, "00000000:0000", "0A", 1000);
  struct Case {
    const char* name;
    std::string table;
    std::string_view local;
    std::string_view remote;
    std::optional<uid_t> owner;
  };
  // The filler and its newline take 8142 bytes. The next row, well over 50 bytes, therefore
  // straddles the 8192-byte buffer boundary.
  const std::string padded_to_the_buffer_end(8192 - 50 - 1, 'x');
  const std::vector<Case> cases = {
      {"server end among others",
       std::string(kHeader) + listening + row(kClient, kServer, "01", 0) +
           row(kServer, kClient, "01", 65534),
       kServer, kClient, 65534},
      {"the pair the other way round is our own end",
       std::string(kHeader) + row(kClient, kServer, "01", 0) + row(kServer, kClient, "01", 65534),
       kClient, kServer, 0},
      {"still in the accept handshake", std::string(kHeader) + row(kServer, kClient, "03", 1000),
       kServer, kClient, 1000},
      // A time-wait row lists uid 0 for a socket nobody owns any more.
      {"time-wait and closing rows do not count",
       std::string(kHeader) + row(kServer, kClient, "06", 0) + row(kServer, kClient, "05", 0),
       kServer, kClient, std::nullopt},
      {"a listener alone does not count", std::string(kHeader) + listening, kServer, kClient,
       std::nullopt},
      {"last row without a line end",
       std::string(kHeader) +
           [&] {
             std::string last = row(kServer, kClient, "01", 1234);
             // Drops the newline, so the file ends in the middle of the row's last line.
             last.pop_back();
             return last;
           }(),
       kServer, kClient, 1234},
      {"row across two reads", padded_to_the_buffer_end + "\n" + row(kServer, kClient, "01", 77),
       kServer, kClient, 77},
      {"a row longer than the buffer is skipped whole",
       std::string(8192, 'x') + row(kServer, kClient, "01", 66) + row(kServer, kClient, "01", 88),
       kServer, kClient, 88},
  };
  const testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "tcp";
    // Truncated and rewritten for each case, so no earlier table leaks into the next lookup.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.table;
    EXPECT_EQ(socket_owner_in_table(path.c_str(), c.local, c.remote), c.owner);
  }
  // A table that cannot be opened yields no owner rather than an error.
  EXPECT_EQ(socket_owner_in_table((dir.path() / "missing").c_str(), kServer, kClient),
            std::nullopt);
}

// A connected client socket to 127.0.0.1:`port`, blocking.
int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions that return
  // void.
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// The table rows of the server end of `client`'s connection: IPv4 form and dual-stack form.
std::pair<TableAddress, TableAddress> server_rows(int client, bool dual_stack) {
  sockaddr_in ours{};
  sockaddr_in theirs{};
  // One length serves both calls, since both addresses are IPv4 of the same size.
  socklen_t length = sizeof ours;
  ::getsockname(client, reinterpret_cast<sockaddr*>(&ours), &length);
  ::getpeername(client, reinterpret_cast<sockaddr*>(&theirs), &length);
  // A dual-stack server lists its IPv4 peers in IPv4-mapped form in the IPv6 table, so the row
  // text must match that form.
  const auto form = dual_stack ? ipv4_mapped_table_address : ipv4_table_address;
  // Seen from the server, its local side is the client's peer address and its remote side is the
  // client's own, hence the swap.
  return {form(theirs.sin_addr.s_addr, ntohs(theirs.sin_port)),
          form(ours.sin_addr.s_addr, ntohs(ours.sin_port))};
}

TEST(ServerEndOwner, IsFoundForPlainAndDualStackServers) {
  const quivra_test::FakeLoopbackServer plain;
  const int to_plain = connect_to(plain.port());
  // The fake server runs in this process, so its socket belongs to our effective uid.
  EXPECT_EQ(server_end_owner(to_plain), ::geteuid());
  const auto [plain_server, plain_client] = server_rows(to_plain, false);
  EXPECT_EQ(socket_owner_in_table("/proc/net/tcp", plain_server.view(), plain_client.view()),
            ::geteuid());
  ::close(to_plain);

  // An IPv6 socket that takes IPv4 too lists its connections in the IPv6 table.
  const int dual = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int off = 0;
  // Turning IPV6_V6ONLY off lets this IPv6 socket accept the IPv4 connection made below.
  ASSERT_EQ(::setsockopt(dual, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off), 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  // The zeroed port lets the kernel pick one, which getsockname then reads back.
  ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr), 1);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(dual, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(dual, 4), 0);
  ASSERT_EQ(::getsockname(dual, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int to_dual = connect_to(ntohs(address.sin6_port));
  EXPECT_EQ(server_end_owner(to_dual), ::geteuid());
  const auto [dual_server, dual_client] = server_rows(to_dual, true);
  EXPECT_EQ(socket_owner_in_table("/proc/net/tcp6", dual_server.view(), dual_client.view()),
            ::geteuid());
  ::close(to_dual);
  ::close(dual);
}

// Every loopback client, aimed at a port held by another user's program: each must take it for
// a server that is not there.
struct Client {
  const char* name;
  std::function<void(std::uint16_t port)> run;
};

std::vector<Client> every_loopback_client() {
  // All four ports are set alike, so whichever one a client uses, it reaches the foreign listener.
  const auto ports_on = [](std::uint16_t port) { return LoopbackPorts{port, port, port, port}; };
  return {
      {"probe",
       [](auto port) { EXPECT_EQ(probe_loopback_port(port, 60ms), PortAnswer::kForeign); }},
      {"http request",
       [](auto port) {
         const auto reply =
             loopback_http_request(port, "POST", "/extract", "{\"text\":\"Anna\"}", 200ms);
         ASSERT_FALSE(reply.has_value());
         // The error names the listener's uid, which here is the nobody account's.
         EXPECT_EQ(reply.error(), "Loopback 127.0.0.1:" + std::to_string(port) +
                                      " is held by another user's program (uid " +
                                      std::to_string(quivra_test::ForeignListener::nobody_uid()) +
                                      ")");
       }},
      {"model list", [](auto port) { EXPECT_EQ(fetch_first_model_id(port), std::nullopt); }},
      {"ollama model list",
       [&](auto port) { EXPECT_TRUE(fetch_ollama_models(ports_on(port)).empty()); }},
      {"tier 2 sidecar",
       [](auto port) {
         const auto spans = extract_tier2_gliner_server("Anna Muster", port);
         ASSERT_FALSE(spans.has_value());
         EXPECT_EQ(spans.error(), SidecarMiss::kForeignOwner);
       }},
      {"tier 3 audit",
       [&](auto port) {
         const auto result =
             run_tier3_local_llm("Anna Muster", "lfm3", std::nullopt, ports_on(port));
         // Tier 3 gives no model and reports which port it refused.
         EXPECT_EQ(result.model, std::nullopt);
         EXPECT_EQ(result.foreign_port, port);
       }},
      {"ollama model check",
       [](auto port) { EXPECT_FALSE(engines::check_ollama_has_model(port)); }},
  };
}

TEST(ForeignPeers, AnotherUsersListenerHearsNothingFromAnyClient) {
  // Running a listener as another user requires switching users, which only root can do.
  if (!ForeignListener::can_switch_users()) GTEST_SKIP() << "needs root to run as nobody";
  const auto listener = ForeignListener::as_nobody();
  for (const auto& client : every_loopback_client()) {
    SCOPED_TRACE(client.name);
    client.run(listener->port());
  }
  const auto heard = listener->finish();
  ASSERT_TRUE(heard.has_value());
  EXPECT_GE(heard->connections, 7);  // every client reached it and judged it
  // Zero bytes shows that every client judged the owner before writing anything.
  EXPECT_EQ(heard->bytes, 0u);
}

TEST(ForeignPeers, ASystemAccountsServerIsTrusted) {
  if (!ForeignListener::can_switch_users()) GTEST_SKIP() << "needs root to run as a system user";
  const auto listener = ForeignListener::as_system_account();
  // A system account's uid is below the limit, so the probe counts it as ours.
  EXPECT_EQ(probe_loopback_port(listener->port(), 60ms), PortAnswer::kOurs);
  // The listener never answers: the request is written, then the time-out ends the exchange,
  // rather than the refusal of another user's program.
  const auto reply =
      loopback_http_request(listener->port(), "GET", "/api/tags", std::nullopt, 100ms);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), kLoopbackReadTimedOut);
  const auto heard = listener->finish();
  ASSERT_TRUE(heard.has_value());
  // Bytes received prove the request really went out, rather than being refused.
  EXPECT_GT(heard->bytes, 0u);
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
