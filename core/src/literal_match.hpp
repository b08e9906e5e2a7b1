#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "candidate.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_core {

// The first occurrence of `needle` in `haystack` at or after `from`, or npos; linear time.
// An empty needle is never found.
[[nodiscard]] std::size_t find_bytes(std::string_view haystack, std::string_view needle,
                                     std::size_t from = 0) noexcept;

// A lower-cased copy of a text and the way back from each of its bytes to the text character it
// came from. Built once and shared by every case-insensitive term search over the same text; the
// copy is wiped when this is destroyed.
struct LowerCasedText {
  // A stretch of the copy from `copy_start` up to the next run: an ASCII stretch (`per_byte`,
  // byte k comes from text byte `text_start` + k) or the lower-case form of the one text
  // character [text_start, text_end). Only non-ASCII characters add runs, so the map stays small
  // where a per-byte table would take eight bytes for every byte of the text.
  struct Run {
    std::uint32_t copy_start;
    std::uint32_t text_start;
    std::uint32_t text_end;
    bool per_byte;

    // The text character behind copy byte `i` of this run: its first byte and one past its last.
    [[nodiscard]] std::uint32_t char_start(std::size_t i) const noexcept;
    [[nodiscard]] std::uint32_t char_end(std::size_t i) const noexcept;
  };
  struct TextRange {
    std::size_t start;
    std::size_t end;
  };

  SecretString lower;
  std::vector<Run> runs;

  // The first byte of the text character behind copy byte `i` (< lower.size()).
  [[nodiscard]] std::uint32_t char_start(std::size_t i) const;
  // One past the last byte of the text character behind copy byte `i` (< lower.size()).
  [[nodiscard]] std::uint32_t char_end(std::size_t i) const;
  // The text behind the copy's bytes [i, i + length) (length > 0, inside the copy): from the start
  // of the character behind the first byte to the end of the one behind the last. The search for
  // runs begins at run `hint` and leaves it at the last byte's run, so lookups in increasing
  // order of `i` each go on from the one before.
  [[nodiscard]] TextRange text_range(std::size_t i, std::size_t length, std::size_t& hint) const;

 private:
  // The last run starting at or before copy byte `i`, searched from run `from` on when that one
  // does not start after `i`, else from the first.
  [[nodiscard]] std::size_t run_index(std::size_t i, std::size_t from) const;
};

[[nodiscard]] LowerCasedText lower_case_with_offsets(std::string_view text);

// Appends a candidate (layer L3) for every occurrence of `term` in `text`. Exact mode: byte for
// byte, non-overlapping, left to right. Whole-word mode: case-insensitive, occurrences whose
// neighbours are not alphanumeric, offsets in the original text. `term` is never empty.
void add_literal_matches(std::string_view text, std::string_view term, std::string_view kind,
                         std::string_view validator, std::uint8_t priority, bool whole_word,
                         CandidateList& out);
// Whole-word mode over a lower-cased copy of `text` made once for many terms.
void add_whole_word_matches(std::string_view text, const LowerCasedText& lowered,
                            std::string_view term, std::string_view kind,
                            std::string_view validator, std::uint8_t priority, CandidateList& out);

// `add_whole_word_matches` for each of `terms` in order (the same candidates in the same order);
// many terms are searched in one pass over the copy instead of one pass each.
void add_whole_word_matches(std::string_view text, const LowerCasedText& lowered,
                            std::span<const std::string_view> terms, std::string_view kind,
                            std::string_view validator, std::uint8_t priority, CandidateList& out);

// True when neither the character before `start` nor the one at `end` is a letter or a number
// (Unicode); the edges of the text count as neither.
[[nodiscard]] bool has_word_neighbours(std::string_view text, std::size_t start, std::size_t end);

// True when `term` occurs in `text` with non-alphanumeric neighbours (no case folding).
[[nodiscard]] bool has_word_boundary_term(std::string_view text, std::string_view term);

// The encoded fragments a known secret leaves in base64 text (three alignments, both alphabets,
// duplicates dropped) and its percent-encoded form; empty for secrets under 8 bytes after trimming.
[[nodiscard]] std::vector<SecretString> secret_obfuscation_patterns(std::string_view secret);

}  // namespace quivra_core
