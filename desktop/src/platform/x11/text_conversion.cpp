/*
 * Converts other clients' clipboard bytes into UTF-8 secret strings under a byte cap, and cleans
 * short outside names for display. Each converter sizes its result first and returns nothing when
 * that passes the cap, so an oversized answer is refused before any output is filled.
 */
#include "platform/x11/text_conversion.hpp"

#include "support/utf8.hpp"

namespace quivra_desktop_lib::platform::x11 {

std::optional<quivra_core::SecretString> utf8_from_foreign_bytes(std::string_view bytes,
                                                                 std::size_t max_bytes) {
  // The first pass only measures, so an over-long result is refused before any byte is copied.
  std::size_t out_size = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    out_size += support::utf8_length(support::decode_utf8(bytes, pos));
    // Checked inside the loop, so scanning a huge input stops at the first character past the cap.
    if (out_size > max_bytes) return std::nullopt;
  }
  return support::to_valid_utf8_secret(bytes);
}

std::optional<quivra_core::SecretString> utf8_from_latin1(std::string_view bytes,
                                                          std::size_t max_bytes) {
  std::size_t out_size = 0;
  for (const char c : bytes) out_size += static_cast<unsigned char>(c) < 0x80 ? 1 : 2;
  // Example: "A\xE9" counts 1 + 2 = 3 bytes.
  if (out_size > max_bytes) return std::nullopt;
  auto out = quivra_core::SecretString::with_capacity(out_size);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      // 0xE9 becomes 0xC3 0xA9: the top two bits go into the lead byte, the low six into the
      // continuation byte.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::optional<quivra_core::SecretString> utf8_from_unlabelled_bytes(std::string_view bytes,
                                                                    std::size_t max_bytes) {
  if (support::is_valid_utf8(bytes)) return utf8_from_foreign_bytes(bytes, max_bytes);
  // Latin-1 accepts every byte, so this fallback never fails except on the cap.
  return utf8_from_latin1(bytes, max_bytes);
}

std::string printable_name(std::string_view bytes, std::size_t max_chars) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < bytes.size() && chars < max_chars;) {
    const char32_t cp = support::decode_utf8(bytes, pos);
    // Controls are dropped without counting toward max_chars.
    if (is_control_character(cp)) continue;
    support::append_utf8(out, cp);
    ++chars;
  }
  return out;
}

}  // namespace quivra_desktop_lib::platform::x11
