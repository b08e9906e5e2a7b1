#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quivra_test {

// How a test hands a planted value to a helper program, and looks for it in memory, without ever
// holding the value itself: every byte XOR kMask.
inline constexpr unsigned char kMask = 0x5A;

// `text` masked, as lower-case hex (for a command line).
inline std::string masked_hex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(text.size() * 2);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ kMask);
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0xF]);
  }
  return hex;
}

// The bytes that `hex` (from masked_hex) stands for, still masked.
inline std::string masked_bytes(std::string_view hex) {
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return bytes;
}

}  // namespace quivra_test
