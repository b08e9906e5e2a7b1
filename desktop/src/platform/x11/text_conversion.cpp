#include "platform/x11/text_conversion.hpp"

#include <cstdint>

namespace quivra_desktop_lib::platform::x11 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool in_range(std::string_view bytes, std::size_t at, unsigned lo, unsigned hi) {
  if (at >= bytes.size()) return false;
  const auto b = static_cast<unsigned char>(bytes[at]);
  return b >= lo && b <= hi;
}

bool is_control(std::uint32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
}

std::uint32_t decode(std::string_view seq) {
  const auto b0 = static_cast<unsigned char>(seq[0]);
  if (seq.size() == 1) return b0;
  std::uint32_t cp = b0 & (seq.size() == 2 ? 0x1Fu : seq.size() == 3 ? 0x0Fu : 0x07u);
  for (std::size_t i = 1; i < seq.size(); ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(seq[i]) & 0x3Fu);
  return cp;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at, std::size_t& consumed) {
  const auto b0 = static_cast<unsigned char>(bytes[at]);
  consumed = 1;
  if (b0 <= 0x7F) return 1;
  std::size_t length = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (!in_range(bytes, at + 1, lo, hi)) return 0;
  consumed = 2;
  while (consumed < length) {
    if (!in_range(bytes, at + consumed, 0x80, 0xBF)) return 0;
    ++consumed;
  }
  return length;
}

std::optional<quivra_core::SecretString> utf8_from_foreign_bytes(std::string_view bytes,
                                                                 std::size_t max_bytes) {
  // First pass measures, so an over-long result is refused before any user byte is copied.
  std::size_t out_size = 0;
  bool well_formed = true;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence_length(bytes, at, consumed);
    if (length == 0) {
      out_size += kReplacement.size();
      well_formed = false;
      at += consumed;
    } else {
      out_size += length;
      at += length;
    }
    if (out_size > max_bytes) return std::nullopt;
  }
  auto out = quivra_core::SecretString::with_capacity(out_size);
  if (well_formed) {
    out.append(bytes);
    return out;
  }
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence_length(bytes, at, consumed);
    if (length == 0) {
      out.append(kReplacement);
      at += consumed;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::optional<quivra_core::SecretString> utf8_from_latin1(std::string_view bytes,
                                                          std::size_t max_bytes) {
  std::size_t out_size = 0;
  for (const char c : bytes) out_size += static_cast<unsigned char>(c) < 0x80 ? 1 : 2;
  if (out_size > max_bytes) return std::nullopt;
  auto out = quivra_core::SecretString::with_capacity(out_size);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::string printable_name(std::string_view bytes, std::size_t max_chars) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t at = 0; at < bytes.size() && chars < max_chars;) {
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence_length(bytes, at, consumed);
    if (length == 0) {
      out.append(kReplacement);
      ++chars;
      at += consumed;
      continue;
    }
    const std::string_view seq = bytes.substr(at, length);
    at += length;
    if (is_control(decode(seq))) continue;
    out.append(seq);
    ++chars;
  }
  return out;
}

}  // namespace quivra_desktop_lib::platform::x11
