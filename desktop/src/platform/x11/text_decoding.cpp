#include "platform/x11/text_decoding.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/x11/compound_text.hpp"
#include "platform/x11/text_conversion.hpp"
#include "support/utf8.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

using Decoded = std::expected<quivra_core::SecretString, DecodeFailure>;

// The conversions of one fixed charset fail only on the cap.
Decoded capped(std::optional<quivra_core::SecretString> converted) {
  if (!converted) return std::unexpected(DecodeFailure::too_large);
  return std::move(*converted);
}

bool has_non_ascii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// ESC ( B designates ASCII, which bytes below 0x80 are anyway: the one escape that changes no byte.
constexpr std::string_view kAsciiDesignation = "\x1B(B";

// How many ASCII designations `bytes` holds; nothing when it holds any other escape.
std::optional<std::size_t> ascii_designations(std::string_view bytes) {
  std::size_t count = 0;
  for (std::size_t pos = bytes.find('\x1B'); pos != std::string_view::npos;
       pos = bytes.find('\x1B', pos + kAsciiDesignation.size())) {
    if (!bytes.substr(pos).starts_with(kAsciiDesignation)) return std::nullopt;
    ++count;
  }
  return count;
}

// Valid UTF-8 `bytes` holding `designations` ASCII designations, without them.
Decoded utf8_without_designations(std::string_view bytes, std::size_t designations,
                                  std::size_t max_bytes) {
  const std::size_t size = bytes.size() - designations * kAsciiDesignation.size();
  if (size > max_bytes) return std::unexpected(DecodeFailure::too_large);
  auto out = quivra_core::SecretString::with_capacity(size);
  for (std::size_t pos = 0; pos <= bytes.size();) {
    const std::size_t next = std::min(bytes.find(kAsciiDesignation, pos), bytes.size());
    out.append(bytes.substr(pos, next - pos));
    pos = next + kAsciiDesignation.size();
  }
  return out;
}

// TEXT typed TEXT (or anything unknown): the owner names no encoding, so only a compound escape,
// or bytes that are no UTF-8 yet hold an escape, tell compound text from plain bytes.
Decoded from_unnamed_answer(std::string_view bytes, std::size_t max_bytes) {
  const bool escaped = bytes.find('\x1B') != std::string_view::npos;
  if (escaped && (has_compound_escape(bytes) || !support::is_valid_utf8(bytes))) {
    return utf8_from_compound_text(bytes, max_bytes);
  }
  return capped(utf8_from_unlabelled_bytes(bytes, max_bytes));
}

}  // namespace

Decoded decode_text_answer(TextEncoding asked, AnswerType type, std::string_view bytes,
                           std::size_t max_bytes) {
  switch (asked) {
    case TextEncoding::utf8:
      return capped(utf8_from_foreign_bytes(bytes, max_bytes));
    case TextEncoding::utf8_or_latin1:
      return capped(utf8_from_unlabelled_bytes(bytes, max_bytes));
    case TextEncoding::latin1:
      return capped(utf8_from_latin1(bytes, max_bytes));
    case TextEncoding::compound:
    case TextEncoding::owner_chosen:
      break;
  }
  switch (type) {
    case AnswerType::string:
      return capped(utf8_from_latin1(bytes, max_bytes));
    case AnswerType::utf8_string:
      return capped(utf8_from_foreign_bytes(bytes, max_bytes));
    case AnswerType::compound_text:
    case AnswerType::other:
      break;
  }
  // xclip and the like send what they were given under whichever type was asked, `tput rmacs`
  // output included. Compound text's own non-ASCII letters are Latin-1 or escaped, so UTF-8 whose
  // only escapes designate ASCII is UTF-8 labelled wrong.
  const std::optional<std::size_t> designations = ascii_designations(bytes);
  if (designations && has_non_ascii(bytes) && support::is_valid_utf8(bytes)) {
    return utf8_without_designations(bytes, *designations, max_bytes);
  }
  // An unknown type to a COMPOUND_TEXT request is taken for what was asked.
  if (type == AnswerType::compound_text || asked == TextEncoding::compound) {
    return utf8_from_compound_text(bytes, max_bytes);
  }
  return from_unnamed_answer(bytes, max_bytes);
}

}  // namespace quivra_desktop_lib::platform::x11
