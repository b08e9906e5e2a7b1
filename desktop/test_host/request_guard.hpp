#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quivra_desktop_lib::test_host {

// What a request shows about where it comes from.
struct RequestOrigin {
  std::string_view host;                   // the Host header ("" when missing)
  std::optional<std::string_view> origin;  // the Origin header, when sent
  std::optional<std::string_view> token;   // the token header, else the `token` query value
};

// Decides which requests the test host answers, so no other local page can drive the real
// commands: the Host must be this server's own address (no DNS rebinding); an Origin, when sent,
// must be this server's own; requests to the bridge and control paths must carry the token.
class RequestGuard {
 public:
  RequestGuard(std::uint16_t port, std::string token);

  [[nodiscard]] bool allows(const RequestOrigin& request, bool needs_token) const;

  // "127.0.0.1:<port>" and "http://127.0.0.1:<port>".
  [[nodiscard]] const std::string& host() const noexcept { return host_; }
  [[nodiscard]] const std::string& origin() const noexcept { return origin_; }

 private:
  std::string host_;
  std::string origin_;
  std::string token_;
};

// A fresh token of 32 random bytes, in hexadecimal.
[[nodiscard]] std::string make_token();

}  // namespace quivra_desktop_lib::test_host
