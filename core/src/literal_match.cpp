#include "literal_match.hpp"

#include <string.h>

#include <limits>

#include "quivra_core/validators.hpp"
#include "unicode.hpp"

namespace quivra_core {
namespace {

constexpr std::string_view kLiteralLayer = "L3";
constexpr char32_t kFinalSigma = U'\u03C2';
constexpr char32_t kSigma = U'\u03C3';
// UTF-8 of the two lower-case sigmas; they differ only in the last byte.
constexpr char kSigmaLead = '\xCF';
constexpr char kFinalSigmaTrail = '\x82';
constexpr char kSigmaTrail = '\x83';

constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The term as the copies of the text spell it: lower-cased as a whole, final sigma made ordinary.
SecretString lower_term(std::string_view term) {
  const SecretString lowered = unicode::to_lower(term);
  SecretString folded = SecretString::with_capacity(lowered.size());
  const std::string_view bytes = lowered.view();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kSigmaLead && i + 1 < bytes.size() && bytes[i + 1] == kFinalSigmaTrail) {
      folded.push_back(kSigmaLead);
      folded.push_back(kSigmaTrail);
      ++i;
    } else {
      folded.push_back(bytes[i]);
    }
  }
  return folded;
}

bool is_alphanumeric_at(std::string_view text, std::size_t pos) {
  const auto decoded = unicode::decode_at(text, pos);
  return decoded.valid && unicode::is_alphanumeric(decoded.code_point);
}

// Neither the character before `start` nor the one at `end` is a letter or a number; the edges
// of the text count as neither.
bool has_word_neighbours(std::string_view text, std::size_t start, std::size_t end) {
  if (start > 0 && is_alphanumeric_at(text, unicode::previous_char_start(text, start))) {
    return false;
  }
  return end >= text.size() || !is_alphanumeric_at(text, end);
}

void append_candidate(std::string_view text, std::size_t start, std::size_t end,
                      std::string_view kind, std::string_view validator, std::uint8_t priority,
                      CandidateList& out) {
  out.push_back(make_candidate(text, start, end, kind, kLiteralLayer, validator, priority));
}

// The percent-encoded form of `secret`: unreserved bytes kept, every other byte as %XX.
SecretString percent_encode(std::string_view secret) {
  constexpr auto is_unreserved = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
  };
  std::size_t size = 0;
  for (const char c : secret) size += is_unreserved(c) ? 1 : 3;
  SecretString encoded = SecretString::with_capacity(size);
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : secret) {
    if (is_unreserved(c)) {
      encoded.push_back(c);
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    encoded.push_back('%');
    encoded.push_back(kHex[byte >> 4]);
    encoded.push_back(kHex[byte & 0x0F]);
  }
  return encoded;
}

}  // namespace

std::size_t find_bytes(std::string_view haystack, std::string_view needle,
                       std::size_t from) noexcept {
  if (needle.empty() || from >= haystack.size() || haystack.size() - from < needle.size()) {
    return std::string_view::npos;
  }
  // glibc's memmem is a two-way search: linear even for needles like "aaab" in runs of "a".
  const void* found =
      memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  if (found == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(found) - haystack.data());
}

LowerCasedText lower_case_with_offsets(std::string_view text) {
  LowerCasedText result;
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return result;
  // Lower-casing rarely changes the length; the few characters that grow make the buffers grow.
  result.lower.reserve(text.size());
  result.char_start.reserve(text.size());
  result.char_end.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII runs are lowered in place, without a Unicode lookup per byte.
    std::size_t run_end = pos;
    while (run_end < text.size() && static_cast<unsigned char>(text[run_end]) < 0x80) ++run_end;
    if (run_end > pos) {
      const std::size_t count = run_end - pos;
      char* dest = result.lower.extend(count);
      const std::size_t base = result.char_start.size();
      result.char_start.resize(base + count);
      result.char_end.resize(base + count);
      for (std::size_t k = 0; k < count; ++k) {
        dest[k] = ascii_lower(text[pos + k]);
        result.char_start[base + k] = static_cast<std::uint32_t>(pos + k);
        result.char_end[base + k] = static_cast<std::uint32_t>(pos + k + 1);
      }
      pos = run_end;
      continue;
    }
    const auto decoded = unicode::decode_at(text, pos);
    const std::size_t written_from = result.lower.size();
    if (!decoded.valid) {
      result.lower.push_back(text[pos]);
    } else if (decoded.code_point == kFinalSigma) {
      unicode::append_utf8(kSigma, result.lower);
    } else {
      unicode::append_lower(decoded.code_point, result.lower);
    }
    const auto start = static_cast<std::uint32_t>(pos);
    const auto end = static_cast<std::uint32_t>(pos + decoded.length);
    result.char_start.insert(result.char_start.end(), result.lower.size() - written_from, start);
    result.char_end.insert(result.char_end.end(), result.lower.size() - written_from, end);
    pos += decoded.length;
  }
  return result;
}

void add_literal_matches(std::string_view text, std::string_view term, std::string_view kind,
                         std::string_view validator, std::uint8_t priority, bool whole_word,
                         CandidateList& out) {
  if (term.empty()) return;
  if (whole_word) {
    const LowerCasedText lowered = lower_case_with_offsets(text);
    add_whole_word_matches(text, lowered, term, kind, validator, priority, out);
    return;
  }
  for (std::size_t pos = find_bytes(text, term); pos != std::string_view::npos;
       pos = find_bytes(text, term, pos + term.size())) {
    append_candidate(text, pos, pos + term.size(), kind, validator, priority, out);
  }
}

void add_whole_word_matches(std::string_view text, const LowerCasedText& lowered,
                            std::string_view term, std::string_view kind,
                            std::string_view validator, std::uint8_t priority, CandidateList& out) {
  const std::string_view copy = lowered.lower.view();
  if (term.empty() || lowered.char_start.size() != copy.size() ||
      lowered.char_end.size() != copy.size()) {
    return;
  }
  const SecretString needle = lower_term(term);
  // A rejected occurrence is skipped as a whole: the next search starts at its end.
  for (std::size_t i = find_bytes(copy, needle.view()); i != std::string_view::npos;
       i = find_bytes(copy, needle.view(), i + needle.size())) {
    const std::size_t start = lowered.char_start[i];
    const std::size_t end = lowered.char_end[i + needle.size() - 1];
    if (end > text.size()) return;
    if (has_word_neighbours(text, start, end)) {
      append_candidate(text, start, end, kind, validator, priority, out);
    }
  }
}

bool has_word_boundary_term(std::string_view text, std::string_view term) {
  for (std::size_t pos = find_bytes(text, term); pos != std::string_view::npos;
       pos = find_bytes(text, term, pos + term.size())) {
    if (has_word_neighbours(text, pos, pos + term.size())) return true;
  }
  return false;
}

std::vector<SecretString> secret_obfuscation_patterns(std::string_view secret) {
  std::vector<SecretString> patterns;
  const std::string_view trimmed = unicode::trim_white_space(secret);
  const std::size_t n = trimmed.size();
  if (n < 8) return patterns;
  patterns.reserve(7);

  // The secret behind k zero bytes, as if it sat at offset k modulo 3 in an encoded stream.
  SecretString shifted = SecretString::with_capacity(n + 2);
  for (const bool url_safe : {false, true}) {
    for (std::size_t k = 0; k < 3; ++k) {
      shifted.wipe();
      for (std::size_t z = 0; z < k; ++z) shifted.push_back('\0');
      shifted.append(trimmed);
      const SecretString encoded = validators::encode_base64_nopad(shifted.view(), url_safe);
      // Characters before `from` carry bits of the zero bytes, those from `to` on bits of
      // whatever follows the secret.
      const std::size_t from = k == 0 ? 0 : k + 1;
      const std::size_t to = (8 * n + 8 * k) / 6;
      const std::string_view fragment = encoded.view().substr(from, to - from);
      bool seen = false;
      for (const auto& pattern : patterns) seen = seen || pattern == fragment;
      if (!seen) patterns.emplace_back(fragment);
    }
  }

  SecretString percent = percent_encode(trimmed);
  if (percent.view() != trimmed) patterns.push_back(std::move(percent));
  return patterns;
}

}  // namespace quivra_core
