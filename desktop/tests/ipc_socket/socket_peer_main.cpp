// A companion that sends one request line and keeps the reply masked, so the program that started
// it never holds the text either way:
//   quivra_socket_peer <socket-path> <masked-hex-request>
// Prints the reply line (without its line feed) as masked hex; exits 1 when there is none.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/masked_text.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: quivra_socket_peer <socket-path> <masked-hex-request>\n", stderr);
    return 2;
  }
  std::string request = quivra_test::masked_bytes(argv[2]);
  for (char& c : request) c = static_cast<char>(static_cast<unsigned char>(c) ^ quivra_test::kMask);
  request.push_back('\n');

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return 1;
  }
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return 1;

  std::string reply;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(got));
    if (reply.back() == '\n') break;
  }
  close(fd);
  if (reply.empty() || reply.back() != '\n') return 1;
  reply.pop_back();
  std::fputs(quivra_test::masked_hex(reply).c_str(), stdout);
  return 0;
}
