/*
 * Admits a test-host request only when its Host, optional Origin and, where needed, its token
 * match this server; make_token creates the token, which same_secret compares without stopping at
 * the first difference.
 */
#include "test_host/request_guard.hpp"

#include <random>

namespace quivra_desktop_lib::test_host {
namespace {

// Compares without stopping at the first difference, so timing does not reveal the token.
bool same_secret(std::string_view given, std::string_view expected) {
  // A length mismatch fails the result up front, yet the loop still runs over every given byte;
  // the modulo keeps the index inside expected, which allows() only passes in when it is
  // non-empty.
  unsigned difference = given.size() == expected.size() ? 0u : 1u;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i]) ^
                  static_cast<unsigned char>(expected[i % expected.size()]);
  }
  return difference == 0;
}

}  // namespace

RequestGuard::RequestGuard(std::uint16_t port, std::string token)
    : host_("127.0.0.1:" + std::to_string(port)),
      origin_("http://" + host_),
      token_(std::move(token)) {}

bool RequestGuard::allows(const RequestOrigin& request, bool needs_token) const {
  if (request.host != host_) return false;
  if (request.origin && *request.origin != origin_) return false;
  if (!needs_token) return true;
  return request.token && !token_.empty() && same_secret(*request.token, token_);
}

std::string make_token() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) {
    // Only the low 8 bits of each draw are kept and become two hex digits, e.g. 0xa7 gives "a7",
    // so the token is 64 characters long.
    const auto byte = static_cast<unsigned>(device() & 0xffu);
    token += kHex[byte >> 4];
    token += kHex[byte & 15u];
  }
  return token;
}

}  // namespace quivra_desktop_lib::test_host
