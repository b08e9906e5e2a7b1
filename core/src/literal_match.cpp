#include "literal_match.hpp"

#include <string.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "byte_search.hpp"
#include "needle_set.hpp"
#include "quivra_core/unicode.hpp"
#include "quivra_core/validators.hpp"

namespace quivra_core {
namespace {

constexpr char32_t kFinalSigma = U'\u03C2';
// UTF-8 of the two lower-case sigmas; they differ only in the last byte.
constexpr char kSigmaLead = '\xCF';
constexpr char kFinalSigmaTrail = '\x82';
constexpr char kSigmaTrail = '\x83';

constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The term as the copies of the text spell it: lower-cased as a whole, final sigma made ordinary.
// The two sigmas differ only in their last byte, so the length stays.
SecretString lower_term(std::string_view term) {
  const SecretString lowered = unicode::to_lower(term);
  const std::string_view bytes = lowered.view();
  SecretString folded = SecretString::with_capacity(bytes.size());
  char* out = folded.extend(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool final_sigma_trail =
        bytes[i] == kFinalSigmaTrail && i > 0 && bytes[i - 1] == kSigmaLead;
    out[i] = final_sigma_trail ? kSigmaTrail : bytes[i];
  }
  return folded;
}

bool is_alphanumeric_at(std::string_view text, std::size_t pos) {
  const auto decoded = unicode::decode_at(text, pos);
  return decoded.valid && unicode::is_alphanumeric(decoded.code_point);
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

bool has_word_neighbours(std::string_view text, std::size_t start, std::size_t end) {
  if (start > 0 && is_alphanumeric_at(text, unicode::previous_char_start(text, start))) {
    return false;
  }
  return end >= text.size() || !is_alphanumeric_at(text, end);
}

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

namespace {

// The first byte of the text character that holds byte `t`: the lead byte up to three bytes back
// when its character reaches `t`, else `t` itself (an invalid byte is a character of its own).
std::size_t char_start_at(std::string_view text, std::size_t t) noexcept {
  std::size_t s = t;
  while (s > 0 && t - s < 3 && !unicode::is_char_boundary(text, s)) --s;
  if (s == t) return t;
  const auto decoded = unicode::decode_at(text, s);
  return decoded.valid && s + decoded.length > t ? s : t;
}

}  // namespace

std::size_t RepeatedSearch::next(std::size_t from) const noexcept {
  constexpr std::size_t kWindow = 64;
  const std::size_t size = haystack_.size();
  const std::size_t length = needle_.size();
  if (length == 0 || from >= size || size - from < length) return std::string_view::npos;
  const std::size_t last_start = size - length;
  const std::size_t window_end = std::min(last_start + 1, from + kWindow);
  const char* const bytes = haystack_.data();
  for (std::size_t pos = from; pos < window_end; ++pos) {
    const void* hit = std::memchr(bytes + pos, needle_[0], window_end - pos);
    if (hit == nullptr) break;
    pos = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
    if (std::memcmp(bytes + pos + 1, needle_.data() + 1, length - 1) == 0) return pos;
  }
  if (window_end > last_start) return std::string_view::npos;
  return find_bytes(haystack_, needle_, window_end);
}

std::size_t LowerCasedText::resized_before(std::size_t i, std::size_t from) const {
  if (from > resized.size() || (from > 0 && resized[from - 1].copy_start > i)) from = 0;
  // Forward in steps that double while entries still start at or before i, then a binary search
  // within the last step; entries are ordered by their start in the copy.
  std::size_t step = 1;
  while (from + step <= resized.size() && resized[from + step - 1].copy_start <= i) {
    from += step;
    step *= 2;
  }
  const auto first = resized.begin() + static_cast<std::ptrdiff_t>(from);
  const auto last =
      resized.begin() + static_cast<std::ptrdiff_t>(std::min(from + step - 1, resized.size()));
  const auto after = std::upper_bound(
      first, last, i, [](std::size_t pos, const Resized& r) { return pos < r.copy_start; });
  return static_cast<std::size_t>(after - resized.begin());
}

LowerCasedText::TextRange LowerCasedText::char_range(std::size_t i, std::size_t before) const {
  std::size_t t = i;
  if (before > 0) {
    const Resized& r = resized[before - 1];
    if (i < r.copy_end) return {r.text_start, r.text_end};
    t = r.text_end + (i - r.copy_end);
  }
  const std::size_t start = char_start_at(text, t);
  return {start, start + unicode::decode_at(text, start).length};
}

std::uint32_t LowerCasedText::char_start(std::size_t i) const {
  return static_cast<std::uint32_t>(char_range(i, resized_before(i, 0)).start);
}

std::uint32_t LowerCasedText::char_end(std::size_t i) const {
  return static_cast<std::uint32_t>(char_range(i, resized_before(i, 0)).end);
}

LowerCasedText::TextRange LowerCasedText::text_range(std::size_t i, std::size_t length,
                                                     std::size_t& hint) const {
  hint = resized_before(i, hint);
  const std::size_t start = char_range(i, hint).start;
  const std::size_t last = i + length - 1;
  hint = resized_before(last, hint);
  return {start, char_range(last, hint).end};
}

namespace {

// Writes the lower case of the ASCII bytes from `pos` on to `out` and returns where they end (the
// first non-ASCII byte or the end of the text). A block at a time, so a run costs one loop and one
// mispredicted exit: up to fifteen bytes past the run are overwritten too, and `out` must have
// room for the rest of the text.
std::size_t lower_ascii_run(std::string_view text, std::size_t pos, char* out) noexcept {
  const std::size_t start = pos;
  while (pos + kByteBlockSize <= text.size()) {
    const ByteBlock bytes = load_block(text.data() + pos);
    // Bytes of non-ASCII characters are negative here, so they are never taken for capitals.
    const ByteBlock capitals = (bytes >= 'A') & (bytes <= 'Z');
    const ByteBlock lowered = bytes | (capitals & 0x20);
    std::memcpy(out + (pos - start), &lowered, kByteBlockSize);
    const ByteBlock non_ascii = bytes < 0;
    if (any_set(non_ascii)) {
      return pos + static_cast<std::size_t>(std::countr_zero(block_mask(non_ascii)));
    }
    pos += kByteBlockSize;
  }
  for (; pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80; ++pos) {
    out[pos - start] = ascii_lower(text[pos]);
  }
  return pos;
}

// The code point of the two-byte character at `pos`, or 0 when none starts there.
char32_t two_byte_char_at(std::string_view text, std::size_t pos) noexcept {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0xC2 || lead > 0xDF || pos + 1 >= text.size()) return 0;
  const auto trail = static_cast<unsigned char>(text[pos + 1]);
  if ((trail & 0xC0) != 0x80) return 0;
  return static_cast<char32_t>((lead & 0x1F) << 6 | (trail & 0x3F));
}

}  // namespace

LowerCasedText lower_case_with_offsets(std::string_view text, SecretString buffer) {
  LowerCasedText result;
  result.text = text;
  result.lower = std::move(buffer);
  result.lower.truncate(0);
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return result;
  // Written in place: the copy is as long as the text unless a lower case is longer than its
  // character, which makes it grow. It is cut to what was written at the end.
  char* copy = result.lower.extend(text.size());
  std::size_t written = 0;
  unicode::LowerCaseCache cache;
  const unicode::TwoByteLowerTable& two_byte = unicode::two_byte_lower_table();
  SecretString looked_up;
  std::size_t pos = 0;
  while (true) {
    // ASCII runs are lowered in place, without a Unicode lookup per byte.
    const std::size_t run_end = lower_ascii_run(text, pos, copy + written);
    written += run_end - pos;
    pos = run_end;
    if (pos == text.size()) break;
    std::string_view lower;
    std::size_t length = 2;
    // The final sigma is spelt as the plain sigma here, so it does not come from the table.
    if (const char32_t c = two_byte_char_at(text, pos); c == kFinalSigma) {
      lower = "\u03C3";
    } else if (c != 0) {
      const unicode::TwoByteLower& entry = two_byte[c - unicode::kFirstTwoByteChar];
      lower = std::string_view(entry.bytes, entry.length);
    }
    if (lower.empty()) {
      const auto decoded = unicode::decode_at(text, pos);
      length = decoded.length;
      if (!decoded.valid || !unicode::changes_when_lowercased(decoded.code_point)) {
        lower = text.substr(pos, length);
      } else {
        looked_up.truncate(0);
        cache.append_lower(decoded.code_point, looked_up);
        lower = looked_up.view();
      }
    }
    if (lower.size() != length) {
      // Room for this lower case and the rest of the text at its own length.
      const std::size_t needed = written + lower.size() + (text.size() - pos - length);
      if (needed > result.lower.size()) {
        const std::size_t old_size = result.lower.size();
        copy = result.lower.extend(needed - old_size) - old_size;
      }
      result.resized.push_back(
          {static_cast<std::uint32_t>(written), static_cast<std::uint32_t>(written + lower.size()),
           static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(pos + length)});
    }
    std::memcpy(copy + written, lower.data(), lower.size());
    written += lower.size();
    pos += length;
  }
  result.lower.truncate(written);
  return result;
}

void add_literal_matches(std::string_view text, std::string_view term, const FindingLabels& labels,
                         std::uint8_t priority, bool whole_word, CandidateList& out) {
  if (term.empty()) return;
  if (whole_word) {
    const LowerCasedText lowered = lower_case_with_offsets(text);
    add_whole_word_matches(text, lowered, term, labels, priority, out);
    return;
  }
  const RepeatedSearch search(text, term);
  for (std::size_t pos = search.next(0); pos != std::string_view::npos;
       pos = search.next(pos + term.size())) {
    out.add(pos, pos + term.size(), labels, priority);
  }
}

namespace {

// Appends the candidate for an occurrence mapped back to `range` of the text if it has word
// neighbours; false when the range lies past the text, which ends the term's search.
bool accept_occurrence(std::string_view text, LowerCasedText::TextRange range,
                       const FindingLabels& labels, std::uint8_t priority, CandidateList& out) {
  if (range.end > text.size()) return false;
  if (has_word_neighbours(text, range.start, range.end)) {
    out.add(range.start, range.end, labels, priority);
  }
  return true;
}

// Candidates for the whole-word occurrences of `needle`, a lower-cased term, one search over the
// copy. A rejected occurrence is skipped as a whole: the next search starts at its end.
void add_needle_matches(std::string_view text, const LowerCasedText& lowered,
                        std::string_view needle, const FindingLabels& labels, std::uint8_t priority,
                        CandidateList& out) {
  const std::string_view copy = lowered.lower.view();
  std::size_t run = 0;
  const RepeatedSearch search(copy, needle);
  for (std::size_t i = search.next(0); i != std::string_view::npos;
       i = search.next(i + needle.size())) {
    const LowerCasedText::TextRange range = lowered.text_range(i, needle.size(), run);
    if (!accept_occurrence(text, range, labels, priority, out)) return;
  }
}

// The text ranges of the set's occurrences, in the set's order. They are looked up in order of
// position, so that each lookup of a run goes on from the one before.
std::vector<LowerCasedText::TextRange> text_ranges(
    const LowerCasedText& lowered, std::span<const std::string_view> needles,
    std::span<const std::pair<std::uint32_t, std::size_t>> found) {
  std::vector<std::uint32_t> by_position(found.size());
  std::iota(by_position.begin(), by_position.end(), 0U);
  std::sort(by_position.begin(), by_position.end(),
            [&](std::uint32_t a, std::uint32_t b) { return found[a].second < found[b].second; });
  std::vector<LowerCasedText::TextRange> ranges(found.size());
  std::size_t run = 0;
  for (const std::uint32_t k : by_position) {
    const auto& [needle, i] = found[k];
    ranges[k] = lowered.text_range(i, needles[needle].size(), run);
  }
  return ranges;
}

}  // namespace

void add_whole_word_matches(std::string_view text, const LowerCasedText& lowered,
                            std::string_view term, const FindingLabels& labels,
                            std::uint8_t priority, CandidateList& out) {
  if (term.empty() || lowered.lower.empty()) return;
  const SecretString needle = lower_term(term);
  add_needle_matches(text, lowered, needle.view(), labels, priority, out);
}

void add_whole_word_matches(std::string_view text, const LowerCasedText& lowered,
                            std::span<const std::string_view> terms, const FindingLabels& labels,
                            std::uint8_t priority, CandidateList& out) {
  const std::string_view copy = lowered.lower.view();
  if (copy.empty()) return;
  std::vector<SecretString> needles;
  needles.reserve(terms.size());
  for (const std::string_view term : terms) {
    needles.push_back(term.empty() ? SecretString() : lower_term(term));
  }
  // Views are taken only once the owners stop moving.
  std::vector<std::string_view> views;
  views.reserve(needles.size());
  for (const SecretString& needle : needles) views.push_back(needle.view());
  const NeedleSet set(views);
  if (!set.beats_one_search_per_needle()) {
    for (const std::string_view needle : views) {
      add_needle_matches(text, lowered, needle, labels, priority, out);
    }
    return;
  }
  const auto found = set.find_all(copy);
  const std::vector<LowerCasedText::TextRange> ranges = text_ranges(lowered, views, found);
  std::size_t stopped = views.size();
  for (std::size_t k = 0; k < found.size(); ++k) {
    const std::uint32_t needle = found[k].first;
    if (needle == stopped) continue;
    if (!accept_occurrence(text, ranges[k], labels, priority, out)) stopped = needle;
  }
}

bool has_word_boundary_term(std::string_view text, std::string_view term) {
  const RepeatedSearch search(text, term);
  for (std::size_t pos = search.next(0); pos != std::string_view::npos;
       pos = search.next(pos + term.size())) {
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
