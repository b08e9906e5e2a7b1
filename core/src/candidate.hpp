#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quivra_core/engine.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_core {

// One finding proposed by a detector; internal to the engine. It holds no text of its own: its
// value is its range of the normalised text, and a canonical key or fixed replacement sits in the
// list that holds the candidate. A dense text yields a finding every few bytes, so the record is
// kept small.
struct Candidate {
  static constexpr std::uint32_t kNoText = UINT32_MAX;

  // Byte range in the normalised text, start < end.
  std::size_t start = 0;
  std::size_t end = 0;
  const FindingLabels* labels = nullptr;
  // The key or replacement among the list's stored texts, or kNoText.
  std::uint32_t stored = kNoText;
  // Higher wins; 90 and above may displace findings it strictly contains.
  std::uint8_t priority = 0;
  // `stored` is a fixed generalisation text written instead of a vault placeholder, not a key.
  bool replaces = false;
  // Working mark of the resolution; false outside it.
  bool accepted = false;

  [[nodiscard]] std::string_view kind() const noexcept { return labels->kind; }
  [[nodiscard]] std::string_view layer() const noexcept { return labels->layer; }
  [[nodiscard]] std::string_view validator() const noexcept { return labels->validator; }
  // The surface text: the candidate's range of `text`, the normalised text it was found in.
  [[nodiscard]] std::string_view value_in(std::string_view text) const noexcept {
    return text.substr(start, end - start);
  }
};

// The candidates of one scrub in creation order, with the keys and replacement texts some of them
// carry. The texts are derived from user text and live in one wiping buffer; a candidate refers to
// one by index. Detectors often give many findings the same key (a person named again and again),
// so a text equal to the last one stored is stored once.
class CandidateList {
 public:
  // Appends a candidate for [start, end) with `stored`, an index from `store_text` (or kNoText).
  Candidate& add(std::size_t start, std::size_t end, const FindingLabels& labels,
                 std::uint8_t priority, std::uint32_t stored = Candidate::kNoText,
                 bool replaces = false) {
    return items_.emplace_back(Candidate{start, end, &labels, stored, priority, replaces, false});
  }
  // Stores a key or replacement text and returns its index for `add`.
  [[nodiscard]] std::uint32_t store_text(std::string_view text) {
    if (!texts_.empty() && text_at(last_text()) == text) return last_text();
    texts_.push_back({store_.size(), text.size()});
    store_.append(text);
    return last_text();
  }

  // Moves the candidates of `other` to the end of this list, in their order; `other` ends empty.
  void append_all(CandidateList&& other) {
    for (std::size_t i = 0; i < other.size(); ++i) {
      const Candidate& c = other[i];
      const std::uint32_t stored =
          c.stored == Candidate::kNoText ? c.stored : store_text(other.text_at(c.stored));
      add(c.start, c.end, *c.labels, c.priority, stored, c.replaces);
    }
    other = CandidateList();
  }

  // A text stored before.
  [[nodiscard]] std::string_view stored_text(std::uint32_t index) const noexcept {
    return text_at(index);
  }
  // The candidate's canonical key, if it has one.
  [[nodiscard]] std::optional<std::string_view> key_of(const Candidate& c) const noexcept {
    if (c.stored == Candidate::kNoText || c.replaces) return std::nullopt;
    return text_at(c.stored);
  }
  // The candidate's fixed replacement text, if it has one.
  [[nodiscard]] std::optional<std::string_view> replacement_of(const Candidate& c) const noexcept {
    if (c.stored == Candidate::kNoText || !c.replaces) return std::nullopt;
    return text_at(c.stored);
  }

  // Room for `count` candidates. Capacity that is never filled is never touched, so it costs no
  // memory, while a list that outgrows its room copies every candidate into fresh memory.
  void reserve(std::size_t count) { items_.reserve(count); }
  [[nodiscard]] std::size_t size() const noexcept { return items_.size(); }
  [[nodiscard]] bool empty() const noexcept { return items_.empty(); }
  Candidate& operator[](std::size_t i) noexcept { return items_[i]; }
  const Candidate& operator[](std::size_t i) const noexcept { return items_[i]; }
  [[nodiscard]] auto begin() const { return items_.begin(); }
  [[nodiscard]] auto end() const { return items_.end(); }

 private:
  struct TextRef {
    std::size_t offset;
    std::size_t length;
  };

  [[nodiscard]] std::uint32_t last_text() const noexcept {
    return static_cast<std::uint32_t>(texts_.size() - 1);
  }
  [[nodiscard]] std::string_view text_at(std::uint32_t index) const noexcept {
    const TextRef& ref = texts_[index];
    return store_.view().substr(ref.offset, ref.length);
  }

  std::vector<Candidate> items_;
  // Memory runs out long before a scrub could store 2^32 texts, so their indices fit 32 bits.
  std::vector<TextRef> texts_;
  SecretString store_;
};

}  // namespace quivra_core
