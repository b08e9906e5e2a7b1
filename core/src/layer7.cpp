#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "byte_search.hpp"
#include "literal_match.hpp"
#include "pipeline_stages.hpp"
#include "quivra_core/unicode.hpp"

namespace quivra_core::pipeline {
namespace {

// Wording of records whose mere presence must never reach an outside service, then the two words
// that block only as whole words. Every term is at least seven bytes long, which the search below
// relies on: a shorter term needs another search. No term holds a Greek letter, so folding the
// capital sigma to the plain sigma wherever it stands decides as the final-sigma rule would.
constexpr std::size_t kSubstringTerms = 29;
constexpr std::array<std::string_view, kSubstringTerms + 2> kSensitiveTerms = {
    "strafverfahren",        "strafregister",    "strafbefehl",      "anklageschrift",
    "verurteilung",          "sozialhilfe",      "gewerkschaft",     "hiv-positiv",
    "patientendossier",      "krankenakte",      "dossier médical",  "dossier medical",
    "casier judiciaire",     "procédure pénale", "procedure penale", "art. 47 bankg",
    "art.47 bankg",          "art. 47 abs.",     "bankgeheimnis",    "secret bancaire",
    "segreto bancario",      "art. 321 stgb",    "art.321 stgb",     "art. 321 abs.",
    "anwaltsgeheimnis",      "berufsgeheimnis",  "arztgeheimnis",    "secret professionnel",
    "segreto professionale", "diagnose",         "diagnosis",
};

static_assert(std::ranges::all_of(kSensitiveTerms, [](std::string_view term) {
  return term.size() >= 7 && term.find('\xCF') == std::string_view::npos;
}));

// The search looks only at the four bytes (a gram) at each multiple of four in the folded text:
// every term is at least seven bytes long, so each occurrence holds such a gram at one of the
// term's first four offsets. Those grams of every term sit in a filter; only where a gram passes
// it are the terms that hold it compared in full.
constexpr std::size_t kGramBytes = 4;
constexpr std::size_t kGramStride = 4;
static_assert(kGramStride - 1 + kGramBytes == 7);

// The four bytes at the start of `bytes` as a little-endian load reads them.
constexpr std::uint32_t gram_of(std::string_view bytes) {
  std::uint32_t gram = 0;
  for (std::size_t i = 0; i < kGramBytes; ++i) {
    gram |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return gram;
}

// 16 bits: the filter's bit; its top 8 bits pick the bucket of term grams.
constexpr std::uint32_t gram_hash(std::uint32_t gram) {
  return (gram * 0x9E37'79B1U) >> 16;
}

struct TermGram {
  std::uint32_t gram;
  std::uint8_t term;
  std::uint8_t offset;
};

class TermGrams {
 public:
  constexpr TermGrams() {
    std::array<TermGram, kEntries> unsorted{};
    std::size_t count = 0;
    for (std::size_t term = 0; term < kSensitiveTerms.size(); ++term) {
      for (std::size_t offset = 0; offset < kGramStride; ++offset) {
        const std::uint32_t gram = gram_of(kSensitiveTerms[term].substr(offset));
        const std::uint32_t hash = gram_hash(gram);
        filter_[hash / 64] |= std::uint64_t{1} << (hash % 64);
        unsorted[count++] = {gram, static_cast<std::uint8_t>(term),
                             static_cast<std::uint8_t>(offset)};
        ++bucket_start_[(hash >> 8) + 1];
      }
    }
    for (std::size_t bucket = 1; bucket < bucket_start_.size(); ++bucket) {
      bucket_start_[bucket] += bucket_start_[bucket - 1];
    }
    std::array<std::uint8_t, kBuckets> filled{};
    for (const TermGram& entry : unsorted) {
      const std::size_t bucket = gram_hash(entry.gram) >> 8;
      entries_[bucket_start_[bucket] + filled[bucket]++] = entry;
    }
  }

  [[nodiscard]] bool may_hold(std::uint32_t gram) const noexcept {
    const std::uint32_t hash = gram_hash(gram);
    return (filter_[hash / 64] >> (hash % 64) & 1) != 0;
  }
  // The entries whose gram shares the bucket of `gram` (not all of them equal to it).
  [[nodiscard]] std::span<const TermGram> bucket_of(std::uint32_t gram) const noexcept {
    const std::size_t bucket = gram_hash(gram) >> 8;
    return std::span(entries_).subspan(bucket_start_[bucket],
                                       bucket_start_[bucket + 1] - bucket_start_[bucket]);
  }

 private:
  static constexpr std::size_t kEntries = kSensitiveTerms.size() * kGramStride;
  static constexpr std::size_t kBuckets = 256;
  static_assert(kEntries <= 255);

  std::array<std::uint64_t, (std::size_t{1} << 16) / 64> filter_{};
  std::array<std::uint8_t, kBuckets + 1> bucket_start_{};
  std::array<TermGram, kEntries> entries_{};
};

constexpr TermGrams kTermGrams;

// True when a term that holds `gram` (the four bytes at `pos`) occurs around `pos` and blocks.
bool blocks_at(std::string_view folded, std::size_t pos, std::uint32_t gram) {
  for (const TermGram& entry : kTermGrams.bucket_of(gram)) {
    if (entry.gram != gram || entry.offset > pos) continue;
    const std::size_t start = pos - entry.offset;
    const std::string_view term = kSensitiveTerms[entry.term];
    if (!folded.substr(start).starts_with(term)) continue;
    if (entry.term < kSubstringTerms || has_word_neighbours(folded, start, start + term.size())) {
      return true;
    }
  }
  return false;
}

// True when the folded text holds one of the first 29 terms anywhere, or one of the last two as
// a whole word.
bool holds_blocking_term(std::string_view folded) {
  const char* bytes = folded.data();
  std::size_t pos = 0;
  // Two grams from each load of eight bytes.
  static_assert(kGramBytes == kGramStride && 2 * kGramStride == sizeof(std::uint64_t));
  for (; pos + 2 * kGramStride <= folded.size(); pos += 2 * kGramStride) {
    std::uint64_t two_grams = 0;
    std::memcpy(&two_grams, bytes + pos, sizeof(two_grams));
    const auto first = static_cast<std::uint32_t>(two_grams);
    const auto second = static_cast<std::uint32_t>(two_grams >> 32);
    if (kTermGrams.may_hold(first) && blocks_at(folded, pos, first)) return true;
    if (kTermGrams.may_hold(second) && blocks_at(folded, pos + kGramStride, second)) return true;
  }
  if (pos + kGramBytes <= folded.size()) {
    std::uint32_t gram = 0;
    std::memcpy(&gram, bytes + pos, sizeof(gram));
    return kTermGrams.may_hold(gram) && blocks_at(folded, pos, gram);
  }
  return false;
}

constexpr std::uint64_t each_byte(std::uint8_t byte) {
  return 0x0101'0101'0101'0101ULL * byte;
}
constexpr std::uint64_t kLow7 = each_byte(0x7F);
constexpr std::uint64_t kHigh = each_byte(0x80);

// With the top bits cleared no byte of a word carries into the next, so one addition compares
// every byte with a bound: the sum's top bit is set where the byte's low seven bits reach it.
constexpr std::uint64_t add_reaching(std::uint8_t bound) {
  return each_byte(static_cast<std::uint8_t>(0x80 - bound));
}

// `word` with its ASCII capitals made small. Meant for the ASCII bytes only: others may change.
std::uint64_t lower_ascii(std::uint64_t word) {
  const std::uint64_t low = word & kLow7;
  const std::uint64_t capitals = (low + add_reaching('A')) & ~(low + add_reaching('Z' + 1)) & kHigh;
  return word | capitals >> 2;
}

// The bytes of `word` (their top bits) that the word-at-a-time copy must leave to the
// character-wise fold: control characters (all ASCII white space but the space among them),
// non-ASCII bytes, and a space after a space. `space_before` (0x80 or 0) tells whether the output
// before the first byte ends in a space or is empty; it is then set for the byte after the word.
std::uint64_t fold_stops(std::uint64_t word, std::uint64_t& space_before) {
  const std::uint64_t low = word & kLow7;
  const std::uint64_t from_space = low + add_reaching(' ');
  const std::uint64_t spaces = from_space & ~(low + add_reaching(' ' + 1)) & kHigh;
  const std::uint64_t stops =
      (~from_space | word | (spaces & (spaces << 8 | space_before))) & kHigh;
  space_before = spaces >> 56;
  return stops;
}

bool is_ascii_white_space(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// The end of the run of ASCII white space at `pos`; eight bytes at a time past the first.
std::size_t ascii_white_space_end(std::string_view text, std::size_t pos) {
  if (pos == text.size() || !is_ascii_white_space(static_cast<unsigned char>(text[pos]))) {
    return pos;
  }
  while (pos + 8 <= text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, 8);
    const std::uint64_t low = word & kLow7;
    const std::uint64_t spaces = (low + add_reaching(' ')) & ~(low + add_reaching(' ' + 1));
    const std::uint64_t controls = (low + add_reaching('\t')) & ~(low + add_reaching('\r' + 1));
    const std::uint64_t others = (~(spaces | controls) | word) & kHigh;
    if (others != 0) return pos + static_cast<std::size_t>(std::countr_zero(others)) / 8;
    pos += 8;
  }
  while (pos < text.size() && is_ascii_white_space(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// The fold: every character lower-cased on its own (the capital sigma to the plain sigma, see the
// terms), every run of white space made one ASCII space, none at either end. One pass over the
// text writes it: ASCII eight bytes at a time, other characters one at a time. White space maps
// to itself and nothing else maps to white space, so it is recognised before the mapping.
class Fold {
 public:
  // Writes into `buffer`, whose memory is reused when it has room.
  Fold(std::string_view text, SecretString buffer) : text_(text), folded_(std::move(buffer)) {
    folded_.truncate(0);
    start_ = folded_.extend(text.size() + kSlack);
    out_ = start_;
    end_ = start_ + folded_.size();
  }

  void run() {
    const unicode::TwoByteLowerTable& two_byte = unicode::two_byte_lower_table();
    // Locals, not members, in the loop: the stores through `out` could alias the members and
    // would force them to be reloaded after every word.
    const char* const in = text_.data();
    const std::size_t size = text_.size();
    std::size_t pos = 0;
    char* out = start_;
    while (pos < size) {
      const auto byte = static_cast<unsigned char>(in[pos]);
      // Only printable ASCII starts the word loop: a run of characters it would stop at at once
      // is folded one by one without entering it for each.
      if (byte > ' ' && byte < 0x80 && pos + 8 <= size) {
        copy_ascii_words(in, size, pos, out);
        continue;
      }
      if (byte < 0x80) {
        if (is_ascii_white_space(byte)) {
          out = put_space(out);
          pos = ascii_white_space_end(text_, pos + 1);
        } else {
          *out++ = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
          ++pos;
        }
        continue;
      }
      if (const unicode::TwoByteLower* fold = two_byte_fold_at(two_byte, pos); fold != nullptr) {
        if (fold->white_space) {
          out = put_space(out);
        } else {
          if (fold->length > 2) {
            out_ = out;
            make_room(pos, fold->length - 2);
            out = out_;
          }
          // All four bytes fit in the room; only the mapping's own are kept.
          std::memcpy(out, fold->bytes, sizeof(fold->bytes));
          out += fold->length;
        }
        pos += 2;
        continue;
      }
      out_ = out;
      pos = fold_other_char(pos);
      out = out_;
    }
    if (out != start_ && out[-1] == ' ') --out;
    folded_.truncate(static_cast<std::size_t>(out - start_));
  }
  [[nodiscard]] std::string_view folded() const noexcept { return folded_.view(); }
  // The buffer, emptied (what it held is wiped), for the next use.
  [[nodiscard]] SecretString take_buffer() noexcept {
    folded_.truncate(0);
    return std::move(folded_);
  }

 private:
  // Room kept beyond what the rest of the text can need when nothing lengthens: whole words are
  // stored and only the part before a stop is kept.
  static constexpr std::size_t kSlack = 8;

  // Copies the words at `pos` up to the first stop, or up to the last whole word of the text.
  void copy_ascii_words(const char* in, std::size_t size, std::size_t& pos, char*& out) const {
    std::uint64_t space_before = out == start_ || out[-1] == ' ' ? 0x80 : 0;
    while (pos + 8 <= size) {
      std::uint64_t word = 0;
      std::memcpy(&word, in + pos, 8);
      const std::uint64_t lowered = lower_ascii(word);
      std::memcpy(out, &lowered, 8);
      const std::uint64_t stops = fold_stops(word, space_before);
      if (stops != 0) {
        // Little-endian: the lowest set bit belongs to the first stop.
        const auto kept = static_cast<std::size_t>(std::countr_zero(stops)) / 8;
        pos += kept;
        out += kept;
        return;
      }
      pos += 8;
      out += 8;
    }
  }

  // Writes the space that stands for white space, unless the output is empty or ends in one;
  // returns the new write position.
  [[nodiscard]] char* put_space(char* out) const {
    if (out != start_ && out[-1] != ' ') *out++ = ' ';
    return out;
  }

  // The table entry of the valid two-byte character at `pos`, or null.
  [[nodiscard]] const unicode::TwoByteLower* two_byte_fold_at(
      const unicode::TwoByteLowerTable& two_byte, std::size_t pos) const {
    // Leads 0xC0 and 0xC1 would only start overlong forms, which are invalid.
    const auto lead = static_cast<unsigned char>(text_[pos]);
    if (lead < 0xC2 || lead > 0xDF || pos + 1 == text_.size()) return nullptr;
    const auto trail = static_cast<unsigned char>(text_[pos + 1]);
    if ((trail & 0xC0) != 0x80) return nullptr;
    const unicode::TwoByteLower& fold =
        two_byte[((lead & 0x1FU) << 6 | (trail & 0x3FU)) - unicode::kFirstTwoByteChar];
    return fold.length == 0 ? nullptr : &fold;
  }

  // Folds the character at `pos` that the table does not cover (longer characters, the capital
  // sigma, invalid bytes) and returns the position after it.
  std::size_t fold_other_char(std::size_t pos) {
    const auto decoded = unicode::decode_at(text_, pos);
    if (!decoded.valid) {
      // An invalid byte passes through as one character of its own.
      *out_++ = text_[pos];
      return pos + 1;
    }
    if (unicode::is_white_space(decoded.code_point)) {
      out_ = put_space(out_);
    } else if (!unicode::changes_when_lowercased(decoded.code_point)) {
      // Most such characters (Chinese, Japanese, symbols) are their own lower case.
      std::memcpy(out_, text_.data() + pos, decoded.length);
      out_ += decoded.length;
    } else {
      mapped_.truncate(0);
      cache_.append_lower(decoded.code_point, mapped_);
      if (mapped_.size() > decoded.length) make_room(pos, mapped_.size() - decoded.length);
      std::memcpy(out_, mapped_.data(), mapped_.size());
      out_ += mapped_.size();
    }
    return pos + decoded.length;
  }

  // Keeps room for the rest of the text from `pos` plus the slack after the character there
  // lengthens by `growth` bytes (a few letters such as U+0130 do).
  void make_room(std::size_t pos, std::size_t growth) {
    const std::size_t needed = text_.size() - pos + kSlack + growth;
    if (static_cast<std::size_t>(end_ - out_) >= needed) return;
    const auto written = static_cast<std::size_t>(out_ - start_);
    folded_.truncate(written);
    // A quarter of the text more, so that a text full of such letters grows only a few times.
    start_ = folded_.extend(needed + text_.size() / 4) - written;
    out_ = start_ + written;
    end_ = start_ + folded_.size();
  }

  std::string_view text_;
  SecretString folded_;
  // The writable bytes of folded_: its start, the write position between words of the loop, and
  // its end.
  char* start_ = nullptr;
  char* out_ = nullptr;
  char* end_ = nullptr;
  unicode::LowerCaseCache cache_;
  SecretString mapped_;
};

}  // namespace

bool layer7_blocks(std::string_view text, SecretString& scratch) {
  Fold fold(text, std::move(scratch));
  fold.run();
  const bool blocks = holds_blocking_term(fold.folded());
  scratch = fold.take_buffer();
  return blocks;
}

}  // namespace quivra_core::pipeline
