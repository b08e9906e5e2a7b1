#include "tiers/loopback_peer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace quivra_desktop_lib::tiers {
namespace {

constexpr const char* kLoginDefs = "/etc/login.defs";
constexpr std::size_t kLoginDefsCap = 65'536;
constexpr uid_t kDefaultFirstLoginUid = 1000;
// Room for many rows per read; a row is under 200 bytes.
constexpr std::size_t kTableBuffer = 8192;
// One reply of socket diagnostics: a header and a socket record with no attributes asked for.
constexpr std::size_t kDiagReplyBuffer = 1024;
// The kernel answers while the request is sent; this only bounds a kernel that does not.
constexpr int kDiagReplyTimeoutMs = 100;

// Splits off the next field of `line`, fields being separated by runs of `separators`.
std::string_view next_field(std::string_view& line, std::string_view separators) {
  const auto start = line.find_first_not_of(separators);
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const auto end = std::min(line.find_first_of(separators), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

template <typename Unsigned>
std::optional<Unsigned> whole_number(std::string_view text, int base) {
  Unsigned value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A login.defs number as its reader takes it: 0x… hexadecimal, 0… octal, else decimal.
std::optional<uid_t> login_defs_number(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  if (text.starts_with("0x") || text.starts_with("0X")) {
    return whole_number<uid_t>(text.substr(2), 16);
  }
  if (text.size() > 1 && text.front() == '0') return whole_number<uid_t>(text.substr(1), 8);
  return whole_number<uid_t>(text, 10);
}

std::string read_capped(const char* path, std::size_t cap) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  text.resize(cap);
  std::size_t filled = 0;
  while (filled < cap) {
    const ssize_t got = ::read(fd, text.data() + filled, cap - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(filled);
  return text;
}

// The owner listed by one table row, when the row is the open socket `local` → `remote`.
std::optional<uid_t> row_owner(std::string_view row, std::string_view local,
                               std::string_view remote) {
  constexpr std::string_view kSpace = " ";
  next_field(row, kSpace);  // slot number
  if (next_field(row, kSpace) != local || next_field(row, kSpace) != remote) return std::nullopt;
  const std::string_view state = next_field(row, kSpace);
  // 01 established (accepted or waiting in the accept queue), 03 handshake still finishing.
  if (state != "01" && state != "03") return std::nullopt;
  for (int skipped = 0; skipped < 3; ++skipped) next_field(row, kSpace);  // queues, timer, retries
  return whole_number<uid_t>(next_field(row, kSpace), 10);
}

void set_length(TableAddress& address, int written) {
  address.length = written > 0 ? static_cast<std::size_t>(written) : 0;
}

// What the kernel's socket diagnostics say of one TCP socket.
struct DiagAnswer {
  enum class Kind : std::uint8_t {
    kOwner,        // an established socket, with its owner
    kClosing,      // found, but its end is closing: not a server to talk to
    kAskTheTable,  // no answer to rely on: diagnostics unavailable, or a handshake still finishing
  };
  Kind kind = Kind::kAskTheTable;
  uid_t uid = 0;
};

// Looks up the one TCP socket whose local end is `local` and remote end `remote`: a hash lookup in
// the kernel, where reading /proc/net/tcp walks its whole hash table (near a millisecond). The
// kernel reports a connection still in the handshake without its owner; that case, and
// diagnostics that cannot answer, go to the table, which lists the listener's owner for it.
DiagAnswer ask_socket_diag(const sockaddr_in& local, const sockaddr_in& remote) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return {};
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0U;
  message.request.id.idiag_sport = local.sin_port;
  message.request.id.idiag_dport = remote.sin_port;
  message.request.id.idiag_src[0] = local.sin_addr.s_addr;
  message.request.id.idiag_dst[0] = remote.sin_addr.s_addr;
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  alignas(nlmsghdr) std::array<char, kDiagReplyBuffer> reply;
  ssize_t got = -1;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(sizeof message)) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, kDiagReplyTimeoutMs) == 1) {
      got = ::recv(fd, reply.data(), reply.size(), MSG_DONTWAIT);
    }
  }
  ::close(fd);
  if (got <= 0) return {};
  auto left = static_cast<unsigned>(got);
  for (auto* header = reinterpret_cast<const nlmsghdr*>(reply.data()); NLMSG_OK(header, left);
       header = NLMSG_NEXT(header, left)) {
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      continue;
    }
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    if (found->idiag_state == TCP_ESTABLISHED) return {DiagAnswer::Kind::kOwner, found->idiag_uid};
    if (found->idiag_state == TCP_SYN_RECV) return {};
    return {DiagAnswer::Kind::kClosing, 0};
  }
  return {};
}

}  // namespace

std::optional<uid_t> uid_min_of_login_defs(std::string_view text) {
  std::optional<uid_t> found;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    constexpr std::string_view kBlank = " \t\r";
    const std::string_view key = next_field(line, kBlank);
    if (key != "UID_MIN") continue;
    // The last setting wins, as for the tools that read the file.
    found = login_defs_number(next_field(line, kBlank));
  }
  return found;
}

const PeerOwnerPolicy& process_peer_policy() {
  static const PeerOwnerPolicy policy = [] {
    const std::string defs = read_capped(kLoginDefs, kLoginDefsCap);
    return PeerOwnerPolicy{::geteuid(),
                           uid_min_of_login_defs(defs).value_or(kDefaultFirstLoginUid)};
  }();
  return policy;
}

// The tables print each 32-bit word of an address as the number its bytes make in host order.
TableAddress ipv4_table_address(std::uint32_t address, std::uint16_t port) {
  TableAddress row;
  set_length(row, std::snprintf(row.text.data(), row.text.size(), "%08X:%04X",
                                static_cast<unsigned>(address), static_cast<unsigned>(port)));
  return row;
}

TableAddress ipv4_mapped_table_address(std::uint32_t address, std::uint16_t port) {
  TableAddress row;
  set_length(row, std::snprintf(row.text.data(), row.text.size(), "%08X%08X%08X%08X:%04X", 0U, 0U,
                                static_cast<unsigned>(htonl(0xFFFF)),
                                static_cast<unsigned>(address), static_cast<unsigned>(port)));
  return row;
}

std::optional<uid_t> socket_owner_in_table(const char* path, std::string_view local,
                                           std::string_view remote) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, kTableBuffer> buffer;
  std::size_t held = 0;
  bool skipping = false;  // inside a row longer than the buffer
  std::optional<uid_t> owner;
  while (!owner) {
    const ssize_t got = ::read(fd, buffer.data() + held, buffer.size() - held);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0 && !skipping) owner = row_owner({buffer.data(), held}, local, remote);
      break;
    }
    std::string_view pending(buffer.data(), held + static_cast<std::size_t>(got));
    for (auto newline = pending.find('\n'); newline != std::string_view::npos && !owner;
         newline = pending.find('\n')) {
      if (!skipping) owner = row_owner(pending.substr(0, newline), local, remote);
      skipping = false;
      pending.remove_prefix(newline + 1);
    }
    if (pending.size() == buffer.size()) {
      skipping = true;
      pending = {};
    }
    held = pending.size();
    if (held > 0) std::memmove(buffer.data(), pending.data(), held);
  }
  ::close(fd);
  return owner;
}

std::optional<uid_t> server_end_owner(int fd) {
  sockaddr_in ours{};
  sockaddr_in theirs{};
  socklen_t length = sizeof ours;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &length) != 0) return std::nullopt;
  length = sizeof theirs;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &length) != 0) return std::nullopt;
  if (ours.sin_family != AF_INET || theirs.sin_family != AF_INET) return std::nullopt;
  // Seen from the server, its local end is our peer and its remote end is us.
  const DiagAnswer asked = ask_socket_diag(theirs, ours);
  if (asked.kind == DiagAnswer::Kind::kOwner) return asked.uid;
  if (asked.kind == DiagAnswer::Kind::kClosing) return std::nullopt;
  const std::uint16_t server_port = ntohs(theirs.sin_port);
  const std::uint16_t client_port = ntohs(ours.sin_port);
  if (auto owner = socket_owner_in_table(
          "/proc/net/tcp", ipv4_table_address(theirs.sin_addr.s_addr, server_port).view(),
          ipv4_table_address(ours.sin_addr.s_addr, client_port).view())) {
    return owner;
  }
  return socket_owner_in_table(
      "/proc/net/tcp6", ipv4_mapped_table_address(theirs.sin_addr.s_addr, server_port).view(),
      ipv4_mapped_table_address(ours.sin_addr.s_addr, client_port).view());
}

}  // namespace quivra_desktop_lib::tiers
