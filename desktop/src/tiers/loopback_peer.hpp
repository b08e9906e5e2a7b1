#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Who holds the far end of a loopback connection. A port number proves nothing on a machine with
// other users: any of them may listen on 8192 first. So before text goes out, the server end of
// the very connection is looked up in the kernel and its owner judged.
namespace quivra_desktop_lib::tiers {

// Whose server sockets may receive user text: our own effective uid, or a system account (below
// the first uid of ordinary logins), so that a model server run as its service user still works.
struct PeerOwnerPolicy {
  uid_t own_uid = 0;
  uid_t first_login_uid = 1000;

  [[nodiscard]] bool trusts(uid_t owner) const noexcept {
    return owner == own_uid || owner < first_login_uid;
  }
};

// UID_MIN as set in the text of a login.defs file (decimal, octal with 0 or hex with 0x); none when
// it is not set or not a number.
[[nodiscard]] std::optional<uid_t> uid_min_of_login_defs(std::string_view text);

// This process's policy: its effective uid and UID_MIN of /etc/login.defs, 1000 when that is not
// set. Read once; any thread.
[[nodiscard]] const PeerOwnerPolicy& process_peer_policy();

// An endpoint as the kernel's socket tables print it ("0100007F:2000" in the IPv4 table, the
// IPv4-mapped form of 32 hex digits in the IPv6 one). `length` bytes of `text` are used.
struct TableAddress {
  std::array<char, 48> text{};
  std::size_t length = 0;

  [[nodiscard]] std::string_view view() const noexcept { return {text.data(), length}; }
};

// `address` (network order) and `port` (host order) in the IPv4 table's form.
[[nodiscard]] TableAddress ipv4_table_address(std::uint32_t address, std::uint16_t port);
// The same endpoint as a dual-stack socket lists it in the IPv6 table (::ffff:a.b.c.d).
[[nodiscard]] TableAddress ipv4_mapped_table_address(std::uint32_t address, std::uint16_t port);

// The owner of the open socket listed in the table file `path` (the layout of /proc/net/tcp and
// /proc/net/tcp6) whose local end is `local` and remote end `remote`. Only established and
// half-open rows count: closing and time-wait rows may list uid 0 for a socket nobody owns any
// more. One pass through the file with a fixed buffer; none when no row matches or the file cannot
// be read.
[[nodiscard]] std::optional<uid_t> socket_owner_in_table(const char* path, std::string_view local,
                                                         std::string_view remote);

// The uid owning the server end of the connected IPv4 TCP socket `fd`: asked of the kernel's
// socket diagnostics for that exact address pair, or, when they give no owner (unavailable, or the
// server has not finished the handshake), found in /proc/net/tcp, else /proc/net/tcp6 for a
// dual-stack server. None when it cannot be found or the server end is already closing.
[[nodiscard]] std::optional<uid_t> server_end_owner(int fd);

}  // namespace quivra_desktop_lib::tiers
