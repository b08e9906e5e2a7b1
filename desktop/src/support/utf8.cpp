/*
 * Converts between UTF-8 bytes and code points on top of the engine's decoder, so validation,
 * repair and blank tests treat ill-formed bytes the same way it does. The validity check skips
 * ASCII eight bytes at a time and decodes only the other bytes. Both repair functions replace each
 * ill-formed byte with U+FFFD. The ordinary one always rebuilds the string. The secret one checks
 * validity first, so a valid text is copied once into a wiping owner.
 */
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

#include "quivra_core/unicode.hpp"

namespace quivra_desktop_lib::support {

// One decoder for the program: the engine's, so both read ill-formed bytes alike.
char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept {
  const auto decoded = quivra_core::unicode::decode_at(text, pos);
  pos += decoded.length;
  return decoded.code_point;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Example: U+00E9 is below 0x800, so it becomes 0xC0|0x03 and 0x80|0x29, the bytes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view text) noexcept {
  // A word with none of these bits set holds eight ASCII bytes; memcpy reads it with no alignment
  // demand on the text.
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  for (std::size_t pos = 0; pos < text.size();) {
    // Runs of ASCII eight bytes at a time: most text is ASCII, and a request line can be 1 MiB.
    if (text.size() - pos >= sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + pos, sizeof word);
      if ((word & kHighBits) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const auto decoded = quivra_core::unicode::decode_at(text, pos);
    if (!decoded.valid) return false;
    pos += decoded.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = quivra_core::unicode::decode_at(text, pos);
    if (decoded.valid) {
      out.append(text.substr(pos, decoded.length));
    } else {
      append_utf8(out, kReplacementCharacter);
    }
    pos += decoded.length;
  }
  return out;
}

quivra_core::SecretString to_valid_utf8_secret(std::string_view text) {
  if (is_valid_utf8(text)) return quivra_core::SecretString(text);
  // Each bad byte grows to three.
  auto out = quivra_core::SecretString::with_capacity(text.size() * 3);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = quivra_core::unicode::decode_at(text, pos);
    // A bad byte has length one and gets the three bytes of U+FFFD in its place, which stays
    // within the capacity reserved above.
    out.append(decoded.valid ? text.substr(pos, decoded.length) : "\xEF\xBF\xBD");
    pos += decoded.length;
  }
  return out;
}

bool is_white_space(char32_t cp) noexcept {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // Besides the listed code points, the run U+2000 through U+200A also counts as white space.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool is_blank(std::string_view text) noexcept {
  for (std::size_t pos = 0; pos < text.size();) {
    // An ill-formed byte decodes as U+FFFD, which is not white space, so any such byte makes the
    // text non-blank.
    if (!is_white_space(decode_utf8(text, pos))) return false;
  }
  return true;
}

}  // namespace quivra_desktop_lib::support
