#include "needle_set.hpp"

#include <algorithm>
#include <cstring>

#include "literal_match.hpp"

namespace quivra_core {
namespace {

constexpr std::size_t kPrefixBytes = 4;
constexpr unsigned kFilterBits = 16;

std::uint32_t prefix_at(const char* bytes) noexcept {
  std::uint32_t prefix = 0;
  std::memcpy(&prefix, bytes, kPrefixBytes);
  return prefix;
}

std::uint32_t filter_slot(std::uint32_t prefix) noexcept {
  return (prefix * 0x9E37'79B1U) >> (32 - kFilterBits);
}

// Blocks of three bytes decide how far the search window may jump (Wu and Manber's scheme).
constexpr std::size_t kBlockBytes = 3;
constexpr unsigned kShiftBits = 12;

std::uint32_t block_slot(const char* last_byte) noexcept {
  const auto byte = [&](int back) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(*(last_byte - back)));
  };
  const std::uint32_t block = byte(2) | byte(1) << 8 | byte(0) << 16;
  return (block * 0x9E37'79B1U) >> (32 - kShiftBits);
}

}  // namespace

NeedleSet::NeedleSet(std::span<const std::string_view> needles)
    : needles_(needles), filter_((std::size_t{1} << kFilterBits) / 64, 0) {
  for (std::uint32_t i = 0; i < needles.size(); ++i) {
    const std::string_view needle = needles[i];
    if (needle.empty()) continue;
    if (needle.size() < kPrefixBytes) {
      short_needles_.push_back(i);
      continue;
    }
    const std::uint32_t prefix = prefix_at(needle.data());
    const std::uint32_t slot = filter_slot(prefix);
    filter_[slot / 64] |= std::uint64_t{1} << (slot % 64);
    by_prefix_.emplace_back(prefix, i);
    min_length_ = std::min(min_length_, needle.size());
  }
  std::sort(by_prefix_.begin(), by_prefix_.end());
  if (by_prefix_.empty()) return;
  // A window of min_length_ bytes may jump as far as its last block allows: no further than
  // any alignment at which that block could lie inside the first min_length_ bytes of a needle.
  const std::size_t longest_jump = std::min<std::size_t>(min_length_ - kBlockBytes + 1, 255);
  shift_.assign(std::size_t{1} << kShiftBits, static_cast<std::uint8_t>(longest_jump));
  for (const auto& [prefix, index] : by_prefix_) {
    const std::string_view needle = needles_[index];
    for (std::size_t last = kBlockBytes - 1; last < min_length_; ++last) {
      std::uint8_t& shift = shift_[block_slot(needle.data() + last)];
      shift = static_cast<std::uint8_t>(std::min<std::size_t>(shift, min_length_ - 1 - last));
    }
  }
}

template <class Visit>
void NeedleSet::scan_long(std::string_view text, Visit&& visit) const {
  if (by_prefix_.empty() || text.size() < min_length_) return;
  const char* bytes = text.data();
  // The window is text[end + 1 - min_length_, end]; every needle occurrence starts at a window
  // start that the jumps do not pass over.
  std::size_t end = min_length_ - 1;
  while (end < text.size()) {
    const std::uint8_t shift = shift_[block_slot(bytes + end)];
    if (shift > 0) {
      end += shift;
      continue;
    }
    const std::size_t pos = end + 1 - min_length_;
    ++end;
    const std::uint32_t prefix = prefix_at(bytes + pos);
    const std::uint32_t slot = filter_slot(prefix);
    if ((filter_[slot / 64] >> (slot % 64) & 1) == 0) continue;
    auto it = std::lower_bound(by_prefix_.begin(), by_prefix_.end(),
                               std::make_pair(prefix, std::uint32_t{0}));
    for (; it != by_prefix_.end() && it->first == prefix; ++it) {
      const std::string_view needle = needles_[it->second];
      if (needle.size() > text.size() - pos) continue;
      if (std::memcmp(bytes + pos + kPrefixBytes, needle.data() + kPrefixBytes,
                      needle.size() - kPrefixBytes) != 0) {
        continue;
      }
      if (!visit(it->second, pos)) return;
    }
  }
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
    for (std::size_t pos = find_bytes(text, n); pos != std::string_view::npos;
         pos = find_bytes(text, n, pos + n.size())) {
      found.emplace_back(needle, pos);
    }
  }
  // Positions already rise within a needle, so a stable sort by needle keeps them in order.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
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

}  // namespace quivra_core
