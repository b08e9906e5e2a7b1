#include "ipc_socket/socket_server.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ipc_socket/socket_handling.hpp"
#include "ipc_socket/socket_protocol.hpp"
#include "support/stack_wipe.hpp"
#include "tiers/tier_environment.hpp"

namespace quivra_desktop_lib::ipc_socket {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string os_error(int error) {
  return std::strerror(error);
}

// Closes a descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<struct stat> look(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

// Creates `dir` and its missing ancestors, each 0700.
std::expected<void, std::string> create_private_dirs(const fs::path& dir) {
  std::vector<fs::path> missing;
  for (fs::path at = dir; !at.empty() && !look(at); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected("Failed to create socket dir: " + os_error(errno));
    }
  }
  return {};
}

std::expected<void, std::string> prepare_socket_dir(const fs::path& socket) {
  const fs::path parent = socket.parent_path();
  if (parent.empty() || parent == socket) {
    return std::unexpected("Invalid socket path without parent directory.");
  }
  const uid_t euid = ::geteuid();
  if (const auto first = look(parent); !first) {
    if (auto made = create_private_dirs(parent); !made) return made;
  } else if (!S_ISDIR(first->st_mode)) {
    return std::unexpected("Refusing to bind socket inside non-directory or symlink parent.");
  } else if (first->st_uid != euid) {
    return std::unexpected("Refusing to bind socket inside directory owned by another UID.");
  } else if ((first->st_mode & 0002) != 0) {
    return std::unexpected("Refusing to bind socket inside world-writable directory.");
  }

  const auto second = look(parent);
  if (!second) return std::unexpected("Failed to stat socket dir: " + os_error(errno));
  if (second->st_uid != euid || !S_ISDIR(second->st_mode)) {
    return std::unexpected("Socket parent directory failed ownership/symlink verification.");
  }
  if ((second->st_mode & 0077) != 0) {
    if (::chmod(parent.c_str(), 0700) != 0) {
      return std::unexpected("Failed to chmod 0700 socket dir: " + os_error(errno));
    }
  }

  const auto entry = look(socket);
  if (!entry) return {};
  if (!S_ISSOCK(entry->st_mode) || entry->st_uid != euid) {
    return std::unexpected(
        "Refusing to overwrite non-socket or foreign-owned file at socket path.");
  }
  // A socket of ours: live when something accepts (or its backlog is full), else stale.
  Descriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket.c_str(), socket.native().size());
  const int connected =
      ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (connected == 0 || errno == EAGAIN || errno == EINPROGRESS) {
    return std::unexpected("Another live Quivra IPC server is already listening on this socket.");
  }
  if (::unlink(socket.c_str()) != 0) {
    return std::unexpected("Failed to remove stale socket: " + os_error(errno));
  }
  return {};
}

void set_timeout(int fd, int option, Clock::duration left) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
  timeval value{};
  value.tv_sec = static_cast<time_t>(micros / 1'000'000);
  value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
  (void)::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

// Time left before `deadline`; none when less than a microsecond is left, since a zero socket
// timeout would mean "wait for ever".
std::optional<Clock::duration> time_left(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left < std::chrono::microseconds(1)) return std::nullopt;
  return left;
}

void write_all_with_deadline(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const auto left = time_left(deadline);
    if (!left) return;
    set_timeout(fd, SO_SNDTIMEO, *left);
    const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool peer_is(int fd, uid_t expected) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == expected;
}

struct ConnectionContext {
  AppHandle app;
  std::shared_ptr<state::DesktopState> state;
  SocketServerOptions options;
};

void serve_connection(const Descriptor& connection, const ConnectionContext& context) {
  const int fd = connection.get();
  if (!peer_is(fd, context.options.peer_uid)) return;
  const auto deadline = Clock::now() + context.options.deadline;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  std::array<char, 4096> buffer{};
  FrameReader reader;
  FrameReader::Status status = FrameReader::Status::need_more;
  while (status == FrameReader::Status::need_more) {
    const auto left = time_left(deadline);
    if (!left) break;
    set_timeout(fd, SO_RCVTIMEO, *left);
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    status = got == 0 ? reader.finish()
                      : reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  explicit_bzero(buffer.data(), buffer.size());

  if (status == FrameReader::Status::too_large) {
    write_all_with_deadline(fd, kFrameTooLargeReply, deadline);
    return;
  }
  if (status != FrameReader::Status::complete) return;
  const quivra_core::SecretString line = reader.take_line();
  const tiers::TierEnvironment tier_env = tiers::tier_environment(context.app);
  const quivra_core::SecretString reply = handle_request_line(
      line.view(), SocketServices{*context.state, context.app.platform(), tier_env});
  write_all_with_deadline(fd, reply.view(), deadline);
}

void accept_loop(Descriptor listener, std::shared_ptr<std::atomic<bool>> stop_flag,
                 ConnectionContext context) {
  auto active = std::make_shared<std::atomic<std::size_t>>(0);
  auto shared_context = std::make_shared<const ConnectionContext>(std::move(context));
  while (!stop_flag->load(std::memory_order_acquire)) {
    const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      std::this_thread::sleep_for(
          std::chrono::milliseconds(errno == EAGAIN || errno == EWOULDBLOCK ? 10 : 25));
      continue;
    }
    Descriptor connection(fd);
    if (active->fetch_add(1, std::memory_order_acq_rel) >=
        shared_context->options.max_connections) {
      active->fetch_sub(1, std::memory_order_acq_rel);
      continue;  // closed at once: the peer sees the end without a reply
    }
    try {
      // The slot is given back before the connection closes, so a peer that saw the end of its
      // exchange can always be served next.
      std::thread([connection = std::move(connection), active, shared_context] {
        serve_connection(connection, *shared_context);
        // The request and reply passed through this stack; it outlives the thread in the cache
        // of stacks for new threads.
        support::wipe_stack_below();
        active->fetch_sub(1, std::memory_order_acq_rel);
      }).detach();
    } catch (const std::system_error&) {
      // No thread for this connection: the server stops taking connections.
      active->fetch_sub(1, std::memory_order_acq_rel);
      return;
    }
  }
}

}  // namespace

SocketServerHandle& SocketServerHandle::operator=(SocketServerHandle&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    stop_flag_ = std::move(other.stop_flag_);
    socket_ino_ = other.socket_ino_;
    accept_thread_ = std::move(other.accept_thread_);
  }
  return *this;
}

void SocketServerHandle::release() noexcept {
  if (!stop_flag_) return;
  stop_flag_->store(true, std::memory_order_release);
  stop_flag_.reset();
  if (accept_thread_.joinable()) accept_thread_.join();
  // Removed only while it is still the socket this server bound; a newer server's stays.
  if (const auto entry = look(path_); entry && entry->st_ino == socket_ino_ &&
                                      S_ISSOCK(entry->st_mode) && entry->st_uid == ::geteuid()) {
    (void)::unlink(path_.c_str());
  }
}

std::expected<SocketServerHandle, std::string> start_socket_server(
    fs::path path, AppHandle app, std::shared_ptr<state::DesktopState> state,
    SocketServerOptions options) {
  if (path.is_relative()) {
    std::error_code error;
    path = fs::absolute(path, error);
    if (error) return std::unexpected("UnixListener::bind failed: " + error.message());
  }
  if (auto prepared = prepare_socket_dir(path); !prepared) {
    return std::unexpected(prepared.error());
  }

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) {
    return std::unexpected("UnixListener::bind failed: " + os_error(ENAMETOOLONG));
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0 ||
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0) {
    return std::unexpected("UnixListener::bind failed: " + os_error(errno));
  }
  const auto bound = look(path);
  if (!bound) return std::unexpected("Failed to stat bound socket: " + os_error(errno));
  if (!S_ISSOCK(bound->st_mode)) return std::unexpected("Bound socket path is not a Unix socket.");
  if (::chmod(path.c_str(), 0600) != 0) {
    return std::unexpected("Failed to chmod 0600 socket: " + os_error(errno));
  }
  const int flags = ::fcntl(listener.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected("Failed to set nonblocking listener: " + os_error(errno));
  }

  auto stop_flag = std::make_shared<std::atomic<bool>>(false);
  std::thread thread(accept_loop, std::move(listener), stop_flag,
                     ConnectionContext{std::move(app), std::move(state), options});
  return SocketServerHandle(std::move(path), std::move(stop_flag),
                            static_cast<std::uint64_t>(bound->st_ino), std::move(thread));
}

}  // namespace quivra_desktop_lib::ipc_socket
