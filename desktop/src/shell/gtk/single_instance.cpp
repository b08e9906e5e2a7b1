/*
 * Keeps one running instance per private folder. `claim` tries a non-blocking exclusive flock on
 * instance.lock. The winner binds and listens on instance.sock and moves both descriptors into a
 * guard. A loser connects to that socket, sends its argv and cwd as JSON, half-closes and waits
 * for the acknowledgement, retrying while nobody listens yet. After `listen`, the guard's thread
 * accepts same-user peers one at a time, decodes, acknowledges and calls the handler. The
 * destructor stops that thread through a pipe before closing anything.
 */
#include "shell/gtk/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "shell/gtk/private_directory.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

using Clock = std::chrono::steady_clock;

// How long a launch waits for a starting instance to listen, and for its answer.
constexpr auto kHandoverPatience = std::chrono::seconds(5);
// How long the running instance gives one connection to send its message.
constexpr auto kReadPatience = std::chrono::seconds(1);
// The sender reads at most this many bytes and compares the whole answer, so "ok" without the
// newline counts as a failed hand-over.
constexpr std::string_view kAcknowledgement = "ok\n";

std::string errno_text() {
  return std::strerror(errno);
}

// Owns one descriptor (-1 for none) and closes it on destruction unless `release` handed it on;
// not copyable, so no descriptor is closed twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// sun_path must also hold the terminating zero, so a path of sizeof(sun_path) characters or more
// is refused rather than truncated.
std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) {
    return std::unexpected("The instance socket path " + text + " is too long.");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// A failed SO_PEERCRED query counts the same as a peer of another user.
bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == geteuid();
}

// Clamped at zero so that poll after the deadline returns at once; a negative timeout would make
// poll wait forever.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// Reads until the peer closes its side, at most `limit` bytes, before `deadline`. None when the
// peer sent more, stalled or failed.
std::optional<std::string> read_all(int fd, std::size_t limit, Clock::time_point deadline) {
  // EINTR retries poll and recv alike. The limit is checked before appending, so with limit 3,
  // "ok\n" followed by a close yields "ok\n", while a fourth byte yields none.
  std::string data;
  char buffer[4096];
  while (true) {
    pollfd ready{fd, POLLIN, 0};
    const int waited = poll(&ready, 1, remaining_ms(deadline));
    if (waited < 0 && errno == EINTR) continue;
    if (waited <= 0) return std::nullopt;
    const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return data;
    if (data.size() + static_cast<std::size_t>(got) > limit) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

// MSG_NOSIGNAL turns a vanished peer into a failed send instead of a SIGPIPE. A zero-byte send
// also fails, so the loop cannot spin.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// nobody_listening covers ENOENT (no socket file) and ECONNREFUSED (file without a listener), the
// states of a holder still starting up, so `claim` retries only on these.
enum class Handover { delivered, nobody_listening, failed };

Handover hand_over(const sockaddr_un& address, const std::string& message,
                   Clock::time_point deadline) {
  Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Handover::failed;
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return errno == ENOENT || errno == ECONNREFUSED ? Handover::nobody_listening : Handover::failed;
  }
  // The folder is private, but a socket left by someone else must not get our arguments.
  if (!peer_is_same_user(fd.get())) return Handover::failed;
  if (!write_all(fd.get(), message)) return Handover::failed;
  // The half-close lets the receiver's read_all see end of message (recv returns 0); without it
  // both sides would wait out their deadlines.
  shutdown(fd.get(), SHUT_WR);
  const auto answer = read_all(fd.get(), kAcknowledgement.size(), deadline);
  return answer == kAcknowledgement ? Handover::delivered : Handover::failed;
}

}  // namespace

std::string encode_handover(const std::vector<std::string>& argv, const std::string& cwd) {
  using Json = nlohmann::ordered_json;
  const auto dump = [](const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  Json message{{"argv", Json::array()}, {"cwd", cwd}};
  // The running instance ignores the arguments beyond bringing its window forward; keeping the
  // message well inside the limit matters more than keeping every argument.
  std::size_t budget = kMaxHandoverBytes / 2;
  // The budget is half of kMaxHandoverBytes minus the size of the message with an empty argv; each
  // argument costs its JSON size plus one for the comma. The first argument that does not fit ends
  // the list, even if later ones are shorter. Invalid UTF-8 is replaced instead of throwing.
  const std::size_t fixed = dump(message).size();
  budget = fixed < budget ? budget - fixed : 0;
  for (const std::string& argument : argv) {
    const std::size_t cost = dump(Json(argument)).size() + 1;
    if (cost > budget) break;
    budget -= cost;
    message["argv"].push_back(argument);
  }
  return dump(message);
}

std::expected<std::pair<std::vector<std::string>, std::string>, std::string> decode_handover(
    std::string_view message) {
  // Size is checked before parsing; with exceptions off, bad JSON gives a discarded value, so
  // malformed input never throws here.
  if (message.size() > kMaxHandoverBytes) return std::unexpected("Hand-over message too large.");
  const auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return std::unexpected("Hand-over message is not a JSON object.");
  }
  const auto argv = parsed.find("argv");
  const auto cwd = parsed.find("cwd");
  if (argv == parsed.end() || !argv->is_array() || cwd == parsed.end() || !cwd->is_string()) {
    return std::unexpected("Hand-over message lacks argv or cwd.");
  }
  std::vector<std::string> arguments;
  for (const auto& argument : *argv) {
    if (!argument.is_string()) return std::unexpected("Hand-over argument is not text.");
    arguments.push_back(argument.get<std::string>());
  }
  return std::pair{std::move(arguments), cwd->get<std::string>()};
}

std::expected<SingleInstanceGuard::Claim, std::string> SingleInstanceGuard::claim(
    const std::filesystem::path& directory, const std::vector<std::string>& argv,
    const std::string& cwd) {
  if (auto usable = ensure_private_directory(directory); !usable) {
    return std::unexpected(usable.error());
  }
  const auto socket_path = directory / "instance.sock";
  const auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());

  const auto lock_path = directory / "instance.lock";
  // O_NOFOLLOW refuses a symlink planted in place of the lock file; only the flock on it matters.
  Descriptor lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) {
    return std::unexpected("The instance lock " + lock_path.string() +
                           " cannot be opened: " + errno_text() + ".");
  }

  const std::string message = encode_handover(argv, cwd);
  // One deadline covers every retry and the wait for the reply.
  const auto deadline = Clock::now() + kHandoverPatience;
  while (true) {
    // Retrying the lock on every pass lets this launch become the instance if the holder exits
    // meanwhile.
    if (flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      // The lock makes us the only binder, so a socket file still there is a dead instance's.
      unlink(socket_path.c_str());
      Descriptor listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (listener.get() < 0 ||
          bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) !=
              0 ||
          ::listen(listener.get(), 8) != 0) {
        return std::unexpected("The instance socket " + socket_path.string() +
                               " cannot be opened: " + errno_text() + ".");
      }
      // The folder already keeps others out; the socket says so itself as well.
      chmod(socket_path.c_str(), 0600);
      Claim claimed;
      // release keeps the local wrappers from closing the descriptors the guard now owns.
      claimed.guard.reset(new SingleInstanceGuard(lock.release(), listener.release(), socket_path));
      return claimed;
    }
    // EWOULDBLOCK means another process holds the lock and EINTR means try again; any other error
    // ends the claim.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return std::unexpected("The instance lock cannot be taken: " + errno_text() + ".");
    }
    switch (hand_over(*address, message, deadline)) {
      case Handover::delivered:
        // No guard and handed_over set: the caller exits.
        return Claim{nullptr, true};
      case Handover::failed:
        return std::unexpected("The running Quivra did not take over this launch.");
      case Handover::nobody_listening:
        break;
    }
    if (Clock::now() >= deadline) {
      return std::unexpected("The running Quivra does not answer on " + socket_path.string() + ".");
    }
    // At 50 ms per pass, up to about a hundred attempts fit in the five-second deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

SingleInstanceGuard::SingleInstanceGuard(int lock_fd, int listen_fd,
                                         std::filesystem::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

void SingleInstanceGuard::listen(SecondLaunch on_second_launch) {
  // A second call, or a failed pipe, starts no thread; the destructor wakes serve through this
  // pipe.
  if (thread_.joinable() || pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  // The thread captures `this`, so the guard must outlive it; the destructor's join ensures that.
  thread_ = std::thread(
      [this, handler = std::move(on_second_launch)]() mutable { serve(std::move(handler)); });
}

void SingleInstanceGuard::serve(SecondLaunch on_second_launch) {
  while (true) {
    pollfd ready[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the stop pipe, hang-up included, ends the loop before another accept.
    if (ready[1].revents != 0) return;
    if ((ready[0].revents & POLLIN) == 0) continue;
    Descriptor peer(accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
    // Peers are served one at a time, so a stalled sender delays the others for up to
    // kReadPatience.
    if (peer.get() < 0 || !peer_is_same_user(peer.get())) continue;
    const auto message = read_all(peer.get(), kMaxHandoverBytes, Clock::now() + kReadPatience);
    if (!message) continue;
    auto launch = decode_handover(*message);
    if (!launch) continue;
    (void)write_all(peer.get(), kAcknowledgement);
    on_second_launch(std::move(launch->first), std::move(launch->second));
  }
}

// The thread is joined before listen_fd_ is closed, so serve never polls a closed descriptor. The
// lock is released last, after the unlink, so a new claimant cannot bind while the old socket file
// still exists.
SingleInstanceGuard::~SingleInstanceGuard() {
  if (thread_.joinable()) {
    const char stop = 1;
    (void)!write(stop_pipe_[1], &stop, 1);
    thread_.join();
  }
  for (const int fd : stop_pipe_) {
    if (fd >= 0) close(fd);
  }
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) close(lock_fd_);
}

}  // namespace quivra_desktop_lib::shell::gtk
