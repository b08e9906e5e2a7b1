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

// The occurrences of one needle in one haystack, left to right. Occurrences often follow one
// another closely (a term repeated all over a text), so each search first compares at the
// needle's first bytes within a short window and only then starts a general search; a window
// costs at most a fixed number of comparisons, so the whole stays linear.
class RepeatedSearch {
 public:
  RepeatedSearch(std::string_view haystack, std::string_view needle) noexcept
      : haystack_(haystack), needle_(needle) {}

  // The first occurrence at or after `from`, or npos; what find_bytes answers.
  [[nodiscard]] std::size_t next(std::size_t from) const noexcept;

 private:
  std::string_view haystack_;
  std::string_view needle_;
};

// A lower-cased copy of a text and the way back from each of its bytes to the text character it
// came from. Built once and shared by every case-insensitive term search over the same text; the
// copy is wiped when this is destroyed. Borrows the text, which must outlive it.
//
// Most characters lower-case to as many bytes as they take (all of ASCII, the Greek, Cyrillic and
// accented Latin letters, Chinese, invalid bytes), so the copy byte at a position comes from the
// text byte at the same distance from the last character that does not. Only those few
// characters are listed; the character around a text byte is read off the text itself.
struct LowerCasedText {
  // A character whose lower case has another length: copy bytes [copy_start, copy_end) come from
  // text bytes [text_start, text_end).
  struct Resized {
    std::uint32_t copy_start;
    std::uint32_t copy_end;
    std::uint32_t text_start;
    std::uint32_t text_end;
  };
  struct TextRange {
    std::size_t start;
    std::size_t end;
  };

  std::string_view text;
  SecretString lower;
  std::vector<Resized> resized;

  // The first byte of the text character behind copy byte `i` (< lower.size()).
  [[nodiscard]] std::uint32_t char_start(std::size_t i) const;
  // One past the last byte of the text character behind copy byte `i` (< lower.size()).
  [[nodiscard]] std::uint32_t char_end(std::size_t i) const;
  // The text behind the copy's bytes [i, i + length) (length > 0, inside the copy): from the start
  // of the character behind the first byte to the end of the one behind the last. The search for
  // resized characters begins at entry `hint` and leaves it at the last byte's entry, so lookups
  // in increasing order of `i` each go on from the one before.
  [[nodiscard]] TextRange text_range(std::size_t i, std::size_t length, std::size_t& hint) const;

 private:
  // The number of resized characters whose copy starts at or before copy byte `i`, searched from
  // `from` on when that many do not start after `i`, else from none.
  [[nodiscard]] std::size_t resized_before(std::size_t i, std::size_t from) const;
  // The text range of the character behind copy byte `i`, given resized_before(i).
  [[nodiscard]] TextRange char_range(std::size_t i, std::size_t before) const;
};

// The lower-cased copy of `text`, written into `buffer` (its memory reused when it has room).
[[nodiscard]] LowerCasedText lower_case_with_offsets(std::string_view text,
                                                     SecretString buffer = {});

// Appends a candidate with `labels` (their layer is L3) for every occurrence of `term` in `text`.
// Exact mode: byte for byte, non-overlapping, left to right. Whole-word mode: case-insensitive,
// occurrences whose neighbours are not alphanumeric, offsets in the original text. `term` is never
// empty.
void add_literal_matches(std::string_view text, std::string_view term, const FindingLabels& labels,
                         std::uint8_t priority, bool whole_word, CandidateList& out);
// Whole-word mode over a lower-cased copy of `text` made once for many terms.
void add_whole_word_matches(std::string_view text, const LowerCasedText& lowered,
                            std::string_view term, const FindingLabels& labels,
                            std::uint8_t priority, CandidateList& out);

// `add_whole_word_matches` for each of `terms` in order (the same candidates in the same order);
// many terms are searched in one pass over the copy instead of one pass each.
void add_whole_word_matches(std::string_view text, const LowerCasedText& lowered,
                            std::span<const std::string_view> terms, const FindingLabels& labels,
                            std::uint8_t priority, CandidateList& out);

// True when neither the character before `start` nor the one at `end` is a letter or a number
// (Unicode); the edges of the text count as neither.
[[nodiscard]] bool has_word_neighbours(std::string_view text, std::size_t start, std::size_t end);

// True when `term` occurs in `text` with non-alphanumeric neighbours (no case folding).
[[nodiscard]] bool has_word_boundary_term(std::string_view text, std::string_view term);

// The encoded fragments a known secret leaves in base64 text (three alignments, both alphabets,
// duplicates dropped) and its percent-encoded form; empty for secrets under 8 bytes after trimming.
[[nodiscard]] std::vector<SecretString> secret_obfuscation_patterns(std::string_view secret);

}  // namespace quivra_core
