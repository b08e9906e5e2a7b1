/*
 * Runs the companion socket: start_socket_server vets the socket's directory and any old entry
 * there, binds a listener set to 0600 and hands it to a thread running accept_loop, returning a
 * handle that owns an eventfd. The loop waits on both the listener and that eventfd and passes
 * each accepted connection to a ConnectionPool whose workers run serve_connection with one shared,
 * read-only context. A connection is served only when its peer has the configured uid; it then
 * reads one line and writes one reply, each under its own deadline. Releasing the handle signals
 * the eventfd, joins the loop thread and unlinks the socket file only while its inode is still the
 * one bound.
 */
#include "ipc_socket/socket_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ipc_socket/connection_pool.hpp"
#include "ipc_socket/socket_handling.hpp"
#include "ipc_socket/socket_protocol.hpp"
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
  // Gives up the descriptor without closing it, for an owner that closes it later, as the wake
  // eventfd passes to the handle.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// lstat rather than stat: a symlink is reported as itself, so the S_ISDIR and S_ISSOCK checks
// never look through one. None on any failure, with errno left from lstat.
std::optional<struct stat> look(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

// Creates `dir` and its missing ancestors, each 0700.
std::expected<void, std::string> create_private_dirs(const fs::path& dir) {
  std::vector<fs::path> missing;
  // Walks up until some entry exists, collecting the missing ones; a path that is its own parent,
  // such as "/", stops the walk. Example: for /run/user/1000/quivra with /run/user/1000 present,
  // only the last directory is collected.
  for (fs::path at = dir; !at.empty() && !look(at); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  // Created outermost first, so each parent exists before its child; EEXIST is allowed when the
  // directory appeared in between.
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
  // An existing parent must be a real directory (lstat shows a symlink as a link), owned by the
  // effective uid and not writable by others.
  if (const auto first = look(parent); !first) {
    if (auto made = create_private_dirs(parent); !made) return made;
  } else if (!S_ISDIR(first->st_mode)) {
    return std::unexpected("Refusing to bind socket inside non-directory or symlink parent.");
  } else if (first->st_uid != euid) {
    return std::unexpected("Refusing to bind socket inside directory owned by another UID.");
  } else if ((first->st_mode & 0002) != 0) {
    return std::unexpected("Refusing to bind socket inside world-writable directory.");
  }

  // Looked at again so that a directory just created, as well as one accepted above, is checked
  // for owner and type before its mode is changed.
  const auto second = look(parent);
  if (!second) return std::unexpected("Failed to stat socket dir: " + os_error(errno));
  if (second->st_uid != euid || !S_ISDIR(second->st_mode)) {
    return std::unexpected("Socket parent directory failed ownership/symlink verification.");
  }
  // Any group or other bit, as in mode 0755, is cleared to 0700; a failed chmod aborts the start.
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
  // Any other failure, such as ECONNREFUSED from a socket file nobody listens on, counts as stale
  // and the file is unlinked.
  if (connected == 0 || errno == EAGAIN || errno == EINPROGRESS) {
    return std::unexpected("Another live Quivra IPC server is already listening on this socket.");
  }
  if (::unlink(socket.c_str()) != 0) {
    return std::unexpected("Failed to remove stale socket: " + os_error(errno));
  }
  return {};
}

// Example: 150 ms becomes tv_sec 0 and tv_usec 150000. A failed setsockopt is ignored, leaving the
// previous timeout in force.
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

// The send timeout is reset to the time still left before each send, so partial writes together
// stay within one deadline. MSG_NOSIGNAL makes a departed peer an EPIPE error rather than SIGPIPE;
// any timeout or error ends the write silently.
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
  // SO_PEERCRED gives the credentials the peer had when it connected; a failed query counts as a
  // different user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == expected;
}

struct ConnectionContext {
  AppHandle app;
  std::shared_ptr<state::DesktopState> state;
  SocketServerOptions options;
};

// Reads the request line until `deadline`.
FrameReader::Status read_request(int fd, FrameReader& reader, Clock::time_point deadline) {
  std::array<char, 4096> buffer{};
  FrameReader::Status status = FrameReader::Status::need_more;
  // A timeout or read error leaves need_more, which the caller treats as no request and answers
  // with nothing.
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
  // The buffer held request bytes, which may be user text, so it is zeroed before the stack frame
  // goes.
  explicit_bzero(buffer.data(), buffer.size());
  return status;
}

void serve_connection(int fd, Clock::time_point accepted, const ConnectionContext& context) {
  // A peer of another uid is dropped before any byte is read or written.
  if (!peer_is(fd, context.options.peer_uid)) return;
  const int flags = ::fcntl(fd, F_GETFL);
  // Receive and send timeouts only bound blocking calls, so the connection is made blocking; a
  // failed F_GETFL leaves it as it is.
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  FrameReader reader;
  // The read deadline counts from acceptance, so time spent queued in the pool uses it up.
  const auto status = read_request(fd, reader, accepted + context.options.deadline);
  if (status == FrameReader::Status::too_large) {
    write_all_with_deadline(fd, kFrameTooLargeReply, Clock::now() + context.options.deadline);
    return;
  }
  if (status != FrameReader::Status::complete) return;
  const quivra_core::SecretString line = reader.take_line();
  const tiers::TierEnvironment tier_env = tiers::tier_environment(context.app);
  const quivra_core::SecretString reply = handle_request_line(
      line.view(),
      SocketServices{*context.state, context.app.platform(), tier_env, &context.app.shell()});
  // A fresh deadline: the work may have taken long, and a scrub must never be dropped unanswered.
  write_all_with_deadline(fd, reply.view(), Clock::now() + context.options.deadline);
}

// Waits for `fd` to become readable or `wake_fd` to be signalled, at most `timeout_ms` (-1: no
// limit). True when the server is to stop.
bool wait_for(int fd, int wake_fd, int timeout_ms) {
  // The wake entry comes first, so a stop is seen even when the listener is ready too; with fd < 0
  // only the wake entry is polled, a cancellable sleep. A failed poll, EINTR included, reports no
  // stop, and the following accept4 cannot block because the listener is nonblocking.
  std::array<pollfd, 2> entries{{{wake_fd, POLLIN, 0}, {fd, POLLIN, 0}}};
  const nfds_t count = fd < 0 ? 1 : 2;
  if (::poll(entries.data(), count, timeout_ms) < 0) return false;
  return (entries[0].revents & POLLIN) != 0;
}

void accept_loop(Descriptor listener, int wake_fd, ConnectionContext context) {
  // The pointer is copied into the worker callable, so the context lives as long as that callable
  // does.
  auto shared_context = std::make_shared<const ConnectionContext>(std::move(context));
  ConnectionPool pool(shared_context->options.max_connections,
                      [shared_context](int fd, Clock::time_point accepted) {
                        serve_connection(fd, accepted, *shared_context);
                      });
  // The listener is closed when this function returns, as its Descriptor goes with it.
  while (!wait_for(listener.get(), wake_fd, -1)) {
    const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Transient: a signal arrived, the peer gave up, or a wake found nothing to accept.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) {
        continue;
      }
      // Out of descriptors or memory: the listener stays readable, so pause before trying again.
      if (wait_for(-1, wake_fd, 25)) return;
      continue;
    }
    const auto accepted = Clock::now();
    switch (pool.submit(fd, accepted)) {
      case ConnectionPool::Submitted::queued:
        break;
      case ConnectionPool::Submitted::full:
        ::close(fd);  // the peer sees the end without a reply
        break;
      case ConnectionPool::Submitted::no_thread:
        // No thread to serve it: the server stops taking connections.
        ::close(fd);
        return;
    }
  }
}

}  // namespace

// This handle's own server is stopped first; the source is left with wake_fd -1, so its later
// release does nothing.
SocketServerHandle& SocketServerHandle::operator=(SocketServerHandle&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    wake_fd_ = std::exchange(other.wake_fd_, -1);
    socket_ino_ = other.socket_ino_;
    accept_thread_ = std::move(other.accept_thread_);
  }
  return *this;
}

void SocketServerHandle::release() noexcept {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  (void)::write(wake_fd_, &one, sizeof one);
  // The thread is joined before the eventfd closes, since the loop polls that descriptor.
  if (accept_thread_.joinable()) accept_thread_.join();
  ::close(std::exchange(wake_fd_, -1));
  // Removed only while it is still the socket this server bound; a newer server's stays.
  if (const auto entry = look(path_); entry && entry->st_ino == socket_ino_ &&
                                      S_ISSOCK(entry->st_mode) && entry->st_uid == ::geteuid()) {
    (void)::unlink(path_.c_str());
  }
}

std::expected<SocketServerHandle, std::string> start_socket_server(
    fs::path path, AppHandle app, std::shared_ptr<state::DesktopState> state,
    SocketServerOptions options) {
  // The path kept in the handle, and unlinked at release, then does not depend on the working
  // directory.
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
  // sun_path must also hold the terminating zero that address{} supplies, so on Linux, with 108
  // bytes, paths of up to 107 bytes fit.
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
  // The inode bound here is what release compares before unlinking, so a socket bound later at the
  // same path stays.
  const auto bound = look(path);
  if (!bound) return std::unexpected("Failed to stat bound socket: " + os_error(errno));
  if (!S_ISSOCK(bound->st_mode)) return std::unexpected("Bound socket path is not a Unix socket.");
  // Set after bind, so the file ends as owner-only whatever umask was in force when it was
  // created.
  if (::chmod(path.c_str(), 0600) != 0) {
    return std::unexpected("Failed to chmod 0600 socket: " + os_error(errno));
  }
  const int flags = ::fcntl(listener.get(), F_GETFL);
  // A wake that finds no pending connection then makes accept4 return EAGAIN instead of blocking
  // the loop past a stop signal.
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected("Failed to set nonblocking listener: " + os_error(errno));
  }

  Descriptor wake(::eventfd(0, EFD_CLOEXEC));
  if (wake.get() < 0)
    return std::unexpected("Failed to create wake-up descriptor: " + os_error(errno));
  // The loop gets the raw eventfd while the handle takes ownership; release joins the thread
  // before closing it, so the loop never polls a closed descriptor.
  std::thread thread(accept_loop, std::move(listener), wake.get(),
                     ConnectionContext{std::move(app), std::move(state), options});
  return SocketServerHandle(std::move(path), wake.release(),
                            static_cast<std::uint64_t>(bound->st_ino), std::move(thread));
}

}  // namespace quivra_desktop_lib::ipc_socket
