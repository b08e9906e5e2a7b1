#include "needle_set.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "literal_match.hpp"

namespace quivra_core {
namespace {

// Blocks are read four bytes at a time and the first three kept, the first in the low byte.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t kPrefixBytes = 4;
constexpr std::size_t kBlockBytes = 3;
constexpr unsigned kSlotBits = 12;
// A table entry has 16 offset bits, and two samples span up to twice the stride.
constexpr std::size_t kMaxStride = 8;

std::uint32_t prefix_at(const char* bytes) noexcept {
  std::uint32_t prefix = 0;
  std::memcpy(&prefix, bytes, kPrefixBytes);
  return prefix;
}

// The three bytes at `bytes` as one number, read with the byte after them.
std::uint32_t word_block(const char* bytes) noexcept {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, 4);
  return word & 0xFF'FFFFU;
}

// The three bytes at `pos` as one number; `bytes` holds at least four bytes and pos + 3 of them.
std::uint32_t block_at(std::string_view bytes, std::size_t pos) noexcept {
  if (pos + 4 <= bytes.size()) return word_block(bytes.data() + pos);
  // The last block: read together with the byte before it.
  std::uint32_t word = 0;
  std::memcpy(&word, bytes.data() + pos - 1, 4);
  return word >> 8;
}

std::uint32_t block_slot(std::uint32_t block) noexcept {
  return (block * 0x9E37'79B1U) >> (32 - kSlotBits);
}

// A sample whose block and the block a stride later agree on where an occurrence could start:
// bit k of `starts` stands for the start `sample - k`. No bits once the text is used up.
struct Agreement {
  std::size_t sample;
  std::uint32_t starts;
};

// The first agreeing sample at or after `sample`. An occurrence starting at `sample - k`
// (k < stride) holds the block at `sample` at offset k and the block a stride later at offset
// k + stride, which still ends inside the occurrence.
Agreement next_agreement(std::span<const std::uint16_t> offsets, std::size_t stride,
                         std::string_view text, std::size_t sample) noexcept {
  const std::uint32_t below_stride = (1U << stride) - 1;
  const auto offsets_at = [&](std::size_t pos) -> std::uint32_t {
    return offsets[block_slot(block_at(text, pos))];
  };
  if (sample + stride + kBlockBytes > text.size()) return {sample, 0};
  std::uint32_t here = offsets_at(sample);
  // Two samples a round while whole words can be read, for fewer branches; a round that finds
  // something leaves it to the loop below.
  while (sample + 2 * stride + 4 <= text.size()) {
    const std::uint32_t next = offsets[block_slot(word_block(text.data() + sample + stride))];
    const std::uint32_t after = offsets[block_slot(word_block(text.data() + sample + 2 * stride))];
    if (((here & (next >> stride)) | (next & (after >> stride))) & below_stride) break;
    here = after;
    sample += 2 * stride;
  }
  for (; sample + stride + kBlockBytes <= text.size(); sample += stride) {
    const std::uint32_t next = offsets_at(sample + stride);
    const std::uint32_t starts = here & (next >> stride) & below_stride;
    if (starts != 0) return {sample, starts};
    here = next;
  }
  return {sample, 0};
}

}  // namespace

NeedleSet::NeedleSet(std::span<const std::string_view> needles) : needles_(needles) {
  for (std::uint32_t i = 0; i < needles.size(); ++i) {
    const std::string_view needle = needles[i];
    if (needle.empty()) continue;
    if (needle.size() < kPrefixBytes) {
      short_needles_.push_back(i);
      continue;
    }
    by_prefix_.emplace_back(prefix_at(needle.data()), i);
    min_length_ = std::min(min_length_, needle.size());
  }
  std::sort(by_prefix_.begin(), by_prefix_.end());
  if (by_prefix_.empty()) return;
  // Two blocks a stride apart, starting at any of the first `stride_` offsets, must fit in the
  // shortest needle: 2 * stride_ - 1 + kBlockBytes <= min_length_.
  stride_ = std::min((min_length_ - kBlockBytes + 1) / 2, kMaxStride);
  offsets_.assign(std::size_t{1} << kSlotBits, 0);
  for (const auto& [prefix, index] : by_prefix_) {
    for (std::size_t offset = 0; offset < 2 * stride_; ++offset) {
      offsets_[block_slot(block_at(needles_[index], offset))] |=
          static_cast<std::uint16_t>(1U << offset);
    }
  }
}

template <class Visit>
void NeedleSet::scan_long(std::string_view text, Visit&& visit) const {
  if (by_prefix_.empty() || text.size() < min_length_) return;
  for (auto agreed = next_agreement(offsets_, stride_, text, 0); agreed.starts != 0;
       agreed = next_agreement(offsets_, stride_, text, agreed.sample + stride_)) {
    // The highest offset is the leftmost start.
    for (std::uint32_t starts = agreed.starts; starts != 0;) {
      const auto offset = static_cast<std::size_t>(std::bit_width(starts) - 1);
      starts ^= 1U << offset;
      if (offset <= agreed.sample && !visit_at(text, agreed.sample - offset, visit)) return;
    }
  }
}

template <class Visit>
bool NeedleSet::visit_at(std::string_view text, std::size_t pos, Visit& visit) const {
  if (text.size() - pos < min_length_) return true;
  const char* bytes = text.data();
  const std::uint32_t prefix = prefix_at(bytes + pos);
  auto it = std::lower_bound(by_prefix_.begin(), by_prefix_.end(),
                             std::make_pair(prefix, std::uint32_t{0}));
  for (; it != by_prefix_.end() && it->first == prefix; ++it) {
    const std::string_view needle = needles_[it->second];
    if (needle.size() > text.size() - pos) continue;
    if (std::memcmp(bytes + pos + kPrefixBytes, needle.data() + kPrefixBytes,
                    needle.size() - kPrefixBytes) != 0) {
      continue;
    }
    if (!visit(it->second, pos)) return false;
  }
  return true;
}

std::vector<std::pair<std::uint32_t, std::size_t>> NeedleSet::find_all(
    std::string_view text) const {
  std::vector<std::pair<std::uint32_t, std::size_t>> found;
  // A needle's next search starts where its previous occurrence ended.
  std::vector<std::size_t> next_allowed(needles_.size(), 0);
  scan_long(text, [&](std::uint32_t needle, std::size_t pos) {
    if (pos >= next_allowed[needle]) {
      found.emplace_back(needle, pos);
      next_allowed[needle] = pos + needles_[needle].size();
    }
    return true;
  });
  for (const std::uint32_t needle : short_needles_) {
    const std::string_view n = needles_[needle];
    const RepeatedSearch search(text, n);
    for (std::size_t pos = search.next(0); pos != std::string_view::npos;
         pos = search.next(pos + n.size())) {
      found.emplace_back(needle, pos);
    }
  }
  // A needle's positions are distinct, so ordering the pairs groups by needle and keeps each
  // needle's positions left to right.
  std::sort(found.begin(), found.end());
  return found;
}

bool NeedleSet::any_in(std::string_view text) const {
  for (const std::uint32_t needle : short_needles_) {
    if (find_bytes(text, needles_[needle]) != std::string_view::npos) return true;
  }
  bool any = false;
  scan_long(text, [&](std::uint32_t, std::size_t) {
    any = true;
    return false;
  });
  return any;
}

bool NeedleSet::beats_one_search_per_needle() const noexcept {
  // Measured on prose: a pass with samples s bytes apart costs about as much as 8 / s searches.
  constexpr std::size_t kPassCostInSearchesTimesStride = 8;
  return by_prefix_.size() * stride_ >= kPassCostInSearchesTimesStride;
}

}  // namespace quivra_core
