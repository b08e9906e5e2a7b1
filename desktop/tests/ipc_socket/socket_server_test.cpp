/*
 * Exercises the Unix socket server end to end: where its path defaults to, and what
 * start_socket_server checks before binding. It also covers how the server frames and answers
 * requests, and how it limits, times out and stops connections. Tests start servers inside a
 * temporary directory set to 0700, then talk to them through the fixture's connect_to and
 * round_trip. Holding the state's raw lock stalls every accepted exchange, which lets a test fill
 * the queue, stop the server or outlast a deadline at a known moment. Destroying a server handle
 * releases the server and removes its socket file.
 */
#include "ipc_socket/socket_server.hpp"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ipc_socket/socket_fixture.hpp"
#include "socket_path.hpp"

namespace quivra_desktop_lib::ipc_socket {
namespace {

namespace fs = std::filesystem;
using testing::connect_to;
using testing::round_trip;
using testing::SocketApp;

// The ping reply from a fresh state, with the vault empty and not shredded, line feed included.
const std::string kPingReply =
    "{\"ok\":true,\"app\":\"quivra-desktop\",\"version\":\"0.1.6\",\"vault_size\":0,"
    "\"vault_shredded\":false}\n";

// lstat does not follow links, so this gives the bits of the entry itself. When the entry is
// missing, info stays zeroed and the result is 0.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A set variable is used once trimmed, including the U+3000 space. Otherwise XDG_RUNTIME_DIR is
// used only when absolute, and on macOS the location under HOME. The fallback is
// /tmp/quivra-<uid>, with the uid passed in as 7.
TEST(DefaultSocketPath, ChosenVariableOrThePlatformsPlace) {
  struct Row {
    const char* name;
    Environment env;
    const char* os;
    std::string path;
  };
  const std::vector<Row> rows = {
      {"blank variable ignored", Environment::with({{"QUIVRA_SOCKET", " \t"}, {"HOME", "/h"}}),
       "macos", "/h/Library/Application Support/Quivra/NativeIPC/quivra.sock"},
      {"variable trimmed", Environment::with({{"QUIVRA_SOCKET", "\u3000 /s/q.sock "}}), "linux",
       "/s/q.sock"},
      {"runtime directory", Environment::with({{"XDG_RUNTIME_DIR", "/run/user/7"}}), "linux",
       "/run/user/7/quivra/quivra.sock"},
      {"relative runtime directory", Environment::with({{"XDG_RUNTIME_DIR", "run"}}), "linux",
       "/tmp/quivra-7/quivra.sock"},
      {"no home", Environment::with({}), "macos", "/tmp/quivra-7/quivra.sock"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(default_socket_path(row.env, row.os, 7).string(), row.path);
  }
}

// Each row gets a fresh 0700 directory and app. A start that succeeds must leave the socket at
// mode 0600 and answer a ping, and a refused start must report its exact error.
TEST(SocketServerStart, ChecksTheDirectoryAndTheEntryBeforeBinding) {
  struct Row {
    const char* name;
    // Prepares the directory `dir` and the socket path; returns the path to bind.
    std::function<fs::path(const fs::path& dir)> setup;
    std::string error;            // empty: starts
    unsigned parent_mode = 0700;  // afterwards; a refused directory is left as it is
  };
  // A parent with group or other access is tightened back to 0700, while a world-writable one is
  // refused and left as it was.
  std::vector<Row> rows = {
      {"missing directories are created",
       [](const fs::path& dir) { return dir / "a" / "b" / "q.sock"; }, ""},
      {"directory with group access tightened",
       [](const fs::path& dir) {
         fs::create_directory(dir / "group");
         ::chmod((dir / "group").c_str(), 0750);
         return dir / "group" / "q.sock";
       },
       ""},
      {"directory others may read tightened",
       [](const fs::path& dir) {
         fs::create_directory(dir / "others");
         ::chmod((dir / "others").c_str(), 0705);
         return dir / "others" / "q.sock";
       },
       ""},
      {"world-writable directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "open");
         ::chmod((dir / "open").c_str(), 0777);
         return dir / "open" / "q.sock";
       },
       "Refusing to bind socket inside world-writable directory.", 0777},
      {"parent is a file",
       [](const fs::path& dir) {
         std::ofstream(dir / "file") << "keep";
         return dir / "file" / "q.sock";
       },
       "Refusing to bind socket inside non-directory or symlink parent."},
      {"symbolic link to a directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "real");
         fs::create_directory_symlink(dir / "real", dir / "link");
         return dir / "link" / "q.sock";
       },
       "Refusing to bind socket inside non-directory or symlink parent."},
      {"regular file at the path",
       [](const fs::path& dir) {
         std::ofstream(dir / "q.sock") << "keep";
         return dir / "q.sock";
       },
       "Refusing to overwrite non-socket or foreign-owned file at socket path."},
      {"path too long", [](const fs::path& dir) { return dir / std::string(120, 'x'); },
       "UnixListener::bind failed: File name too long"},
  };
  // Changing a directory's owner needs root, so this row is added only when running as root.
  if (::geteuid() == 0) {
    rows.push_back({"directory of another user",
                    [](const fs::path& dir) {
                      fs::create_directory(dir / "theirs");
                      EXPECT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
                      ::chmod((dir / "theirs").c_str(), 0750);
                      return dir / "theirs" / "q.sock";
                    },
                    "Refusing to bind socket inside directory owned by another UID.", 0750});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempDir temp;
    ::chmod(temp.path().c_str(), 0700);
    SocketApp app;
    const fs::path path = row.setup(temp.path());
    auto started = start_socket_server(path, app.app, app.state);
    if (row.error.empty()) {
      ASSERT_TRUE(started.has_value()) << started.error();
      EXPECT_EQ(mode_of(path), 0600u);
      EXPECT_EQ(round_trip(path, "{\"op\":\"ping\"}\n"), kPingReply);
    } else {
      ASSERT_FALSE(started.has_value());
      EXPECT_EQ(started.error(), row.error);
    }
    // symlink_status does not follow links, so the file and symlink rows have no real directory
    // parent to check.
    if (fs::is_directory(fs::symlink_status(path.parent_path()))) {
      EXPECT_EQ(mode_of(path.parent_path()), row.parent_mode);
    }
  }
}

// A live server's socket is never taken over, while a socket file that nobody listens on is
// replaced.
TEST(SocketServerStart, StaleSocketsAreReplacedAndLiveOnesKept) {
  testing::TempDir temp;
  ::chmod(temp.path().c_str(), 0700);
  SocketApp app;
  const fs::path path = temp.path() / "q.sock";
  {
    auto first = start_socket_server(path, app.app, app.state);
    ASSERT_TRUE(first.has_value());
    // The second start finds the first server accepting and refuses, leaving its socket in place.
    auto second = start_socket_server(path, app.app, app.state);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(),
              "Another live Quivra IPC server is already listening on this socket.");
    EXPECT_EQ(round_trip(path, "{\"op\":\"ping\"}\n"), kPingReply);
  }
  EXPECT_FALSE(fs::exists(path)) << "release removes the socket file";

  // A socket file nobody listens on is stale.
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(stale);
  auto replaced = start_socket_server(path, app.app, app.state);
  ASSERT_TRUE(replaced.has_value()) << replaced.error();

  // A file put in its place is not ours to remove.
  fs::remove(path);
  std::ofstream(path) << "newer";
  // Assigning an error destroys the running handle. Its release must leave alone the regular file
  // that now sits at the path.
  replaced = std::unexpected(std::string("released"));
  EXPECT_TRUE(fs::exists(path));
}

// Waits until the server has read everything sent on `fd` (so it accepted the connection).
bool wait_until_peer_read(int fd) {
  for (int i = 0; i < 1000; ++i) {
    int unread = 0;
    if (::ioctl(fd, SIOCOUTQ, &unread) != 0) return false;
    if (unread == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Members are destroyed in reverse order, so the server handle goes first, then the app, then the
// directory.
class SocketExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(temp_.path().c_str(), 0700);
    auto started = start_socket_server(path_, app_.app, app_.state, options_);
    ASSERT_TRUE(started.has_value()) << started.error();
    server_.emplace(std::move(*started));
  }

  testing::TempDir temp_;
  fs::path path_ = temp_.path() / "q.sock";
  SocketApp app_;
  // Generous, so sanitizer builds do not hit the deadline.
  SocketServerOptions options_{std::chrono::milliseconds(3000), 8, ::geteuid()};
  // Empty until SetUp succeeds. Resetting it stops the server.
  std::optional<SocketServerHandle> server_;
};

// Only the first line is handled. A carriage return before its line feed is dropped, and a frame
// may also end when the client shuts down its sending side. Anything after the first line feed is
// discarded, and a connection that sends nothing gets no reply.
TEST_F(SocketExchange, FramesEndAtTheFirstLineFeedOrTheEndOfSending) {
  struct Row {
    const char* name;
    std::string request;
    bool shut_write;
    std::string reply;
  };
  const std::string frame_error = "{\"ok\":false,\"error\":\"Frame exceeds 1 MiB cap.\"}\n";
  // largest is exactly 1,048,576 bytes of JSON before the line feed. The extra space in the next
  // row makes it 1,048,577, one byte over the cap.
  std::string largest = R"({"op":"ping","x":")";
  largest += std::string(1'048'576 - largest.size() - 2, 'a') + "\"}";
  const std::vector<Row> rows = {
      {"line feed", "{\"op\":\"ping\"}\n", false, kPingReply},
      {"carriage return and line feed", "{\"op\":\"ping\"}\r\n", false, kPingReply},
      {"no line feed, sending ended", "{\"op\":\"ping\"}", true, kPingReply},
      {"second request ignored", "{\"op\":\"ping\",\"k\":1}\n{\"op\":\"shred\"}\n", false,
       kPingReply},
      {"not UTF-8", "\xFF\xFE\n", false, "{\"ok\":false,\"error\":\"Invalid UTF-8 frame.\"}\n"},
      {"largest frame", largest + "\n", false, kPingReply},
      {"one byte more", largest + " \n", false, frame_error},
      {"nothing sent", "", true, ""},
      {"raw UTF-8 echoed", "{\"op\":\"rehydrate\",\"text\":\"Gr\\u00fcezi\"}\n", false,
       "{\"ok\":true,\"text\":\"Gr\xC3\xBC"
       "ezi\",\"restored_count\":0,\"restored\":0,"
       "\"withheld_linkctx\":0,\"refused_shredded\":false}\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(round_trip(path_, row.request, row.shut_write), row.reply);
  }
  EXPECT_FALSE(lock_state(*app_.state)->vault.is_shredded()) << "the queued shred never ran";
}

// With the state locked, eight exchanges are accepted and block in their handlers. The ninth
// connection is closed without a reply, and the eight are answered once the lock is released.
TEST_F(SocketExchange, ANinthExchangeIsClosedAtOnceWhileEightWait) {
  const std::string ping = "{\"op\":\"ping\"}\n";
  std::vector<int> waiting;
  {
    auto held = app_.state->lock_raw();  // every accepted exchange waits for the state
    // Connections are accepted in the order they were made, so the ninth is the last.
    for (int i = 0; i < 8; ++i) {
      waiting.push_back(connect_to(path_));
      ASSERT_EQ(::send(waiting.back(), ping.data(), ping.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(ping.size()));
    }
    // The time-out tells a close apart from a stall: recv gives 0 at the end of the stream and -1
    // after two seconds.
    const int ninth = connect_to(path_);
    timeval wait{2, 0};
    ::setsockopt(ninth, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte = 0;
    EXPECT_EQ(::recv(ninth, &byte, 1, 0), 0) << "the end of the connection, not a time-out";
    ::close(ninth);
  }
  for (const int fd : waiting) {
    EXPECT_EQ(testing::read_all(fd), kPingReply);
    ::close(fd);
  }
  // A new connection is served once the queue has drained.
  EXPECT_EQ(round_trip(path_, ping), kPingReply);
}

// Stopping the server while a handler waits on the state must not wait for that handler. The
// handle's destruction returns, the socket file is gone and new connections fail, yet the exchange
// already taken is answered once the lock is released.
TEST_F(SocketExchange, StoppingWhileWaitingForConnectionsEndsAtOnceAndFinishesTakenWork) {
  const std::string ping = "{\"op\":\"ping\"}\n";
  ASSERT_EQ(round_trip(path_, ping), kPingReply) << "the loop is back waiting for connections";
  int taken = -1;
  {
    auto held = app_.state->lock_raw();
    taken = connect_to(path_);
    ASSERT_EQ(::send(taken, ping.data(), ping.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(ping.size()));
    // Makes sure the server has accepted and read this connection before the stop begins.
    ASSERT_TRUE(wait_until_peer_read(taken));
    // A stop the loop never notices would hang here for ever.
    auto stopped = std::async(std::launch::async, [this] { server_.reset(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(connect_to(path_), -1);
  }
  EXPECT_EQ(testing::read_all(taken), kPingReply) << "an exchange already taken is still served";
  ::close(taken);
}

// The 500 ms deadline bounds only the reading of the request. Here the request is read in full,
// the handler is held by the state lock for three deadlines, and the scrubbed reply still arrives
// with the text unchanged.
TEST(SocketServerLimits, ARequestReadInTimeIsAnsweredHoweverLongTheWorkTakes) {
  testing::TempDir temp;
  ::chmod(temp.path().c_str(), 0700);
  SocketApp app;
  const fs::path path = temp.path() / "q.sock";
  const auto deadline = std::chrono::milliseconds(500);
  auto server = start_socket_server(path, app.app, app.state, {deadline, 8, ::geteuid()});
  ASSERT_TRUE(server.has_value());
  std::string text;
  while (text.size() < 524'000) text += "Meeting notes about the quarterly plan. ";
  text.resize(524'000);
  const std::string request = "{\"op\":\"sanitize\",\"text\":\"" + text + "\"}\n";

  const int fd = connect_to(path);
  ASSERT_GE(fd, 0);
  {
    auto held = app.state->lock_raw();
    std::size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      sent += static_cast<std::size_t>(n);
    }
    // Read whole, so the handler waits for the state; it waits well past both deadlines.
    EXPECT_TRUE(wait_until_peer_read(fd));
    std::this_thread::sleep_for(deadline * 3);
  }
  const std::string answer = testing::read_all(fd);
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("{\"ok\":true,\"blocked\":false,")) << answer.substr(0, 200);
  EXPECT_NE(answer.find(text), std::string::npos);
  EXPECT_TRUE(answer.ends_with("}\n"));
}

// A peer that sends nothing is closed at the 100 ms deadline with no reply. A server whose options
// name another user id gives this process's connection no reply and never runs its shred.
TEST(SocketServerLimits, IdleAndForeignPeersGetNoReply) {
  testing::TempDir temp;
  ::chmod(temp.path().c_str(), 0700);
  SocketApp app;
  const fs::path idle_path = temp.path() / "idle.sock";
  auto idle = start_socket_server(idle_path, app.app, app.state,
                                  {std::chrono::milliseconds(100), 8, ::geteuid()});
  ASSERT_TRUE(idle.has_value());
  const int fd = connect_to(idle_path);
  EXPECT_EQ(testing::read_all(fd), "") << "closed at the deadline without a reply";
  ::close(fd);

  const fs::path foreign_path = temp.path() / "foreign.sock";
  auto foreign = start_socket_server(foreign_path, app.app, app.state,
                                     {std::chrono::milliseconds(3000), 8, ::geteuid() + 1});
  ASSERT_TRUE(foreign.has_value());
  EXPECT_EQ(round_trip(foreign_path, "{\"op\":\"shred\"}\n"), "");
  EXPECT_FALSE(lock_state(*app.state)->vault.is_shredded());
}

// A separate python3 process connects, sends a ping and prints the one reply line. pclose gives 0
// only when that process exits with status 0.
TEST_F(SocketExchange, AnotherProcessCanPing) {
  const std::string command =
      "python3 -c \"import socket,sys; s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); "
      "s.sendall(b'{\\\"op\\\":\\\"ping\\\"}\\n'); print(s.makefile().readline(), end='')\" " +
      path_.string();
  FILE* child = ::popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) output += buffer;
  EXPECT_EQ(::pclose(child), 0);
  EXPECT_EQ(output, kPingReply);
}

}  // namespace
}  // namespace quivra_desktop_lib::ipc_socket
