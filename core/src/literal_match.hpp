#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "candidate.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_core {

// The first occurrence of `needle` in `haystack` at or after `from`, or npos; linear time.
// An empty needle is never found.
[[nodiscard]] std::size_t find_bytes(std::string_view haystack, std::string_view needle,
                                     std::size_t from = 0) noexcept;

// A lower-cased copy of a text with, for every byte of the copy, the byte range of the text
// character it came from. Built once and shared by every case-insensitive term search over the
// same text; the copy is wiped when this is destroyed.
struct LowerCasedText {
  SecretString lower;
  std::vector<std::uint32_t> char_start;
  std::vector<std::uint32_t> char_end;
};

// Lower-cases `text` one character at a time (no context rules; the final sigma is written as an
// ordinary sigma so that both spellings of a word meet). Invalid bytes are copied unchanged.
// Texts of 4 GiB or more give an empty copy, whose searches find nothing.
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

// True when `term` occurs in `text` with non-alphanumeric neighbours (no case folding).
[[nodiscard]] bool has_word_boundary_term(std::string_view text, std::string_view term);

// The encoded fragments a known secret leaves in base64 text (three alignments, both alphabets,
// duplicates dropped) and its percent-encoded form; empty for secrets under 8 bytes after trimming.
[[nodiscard]] std::vector<SecretString> secret_obfuscation_patterns(std::string_view secret);

}  // namespace quivra_core
