/*
 * Scans this process's own readable, writable memory for values that are handed over and compared
 * only in masked form. readable_writable_mappings turns the "rw" lines of /proc/self/maps into
 * address ranges, leaving out [vvar] and, in AddressSanitizer builds, the sanitizer's shadow
 * range. find_in_own_memory reads each range through /proc/self/mem in overlapping chunks into a
 * private buffer with an inaccessible page on each side. It XORs the candidate bytes with kMask
 * and compares them against each masked value, so the plain value is never built. The buffer is
 * zeroed and unmapped before the hits are returned.
 */
#include "support/memory_scan.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "support/masked_text.hpp"

namespace quivra_test {

namespace {

// Step between reads. Each read is longer than this by the longest value, rounded up to whole
// pages.
constexpr std::size_t kChunk = 1 << 20;
// AddressSanitizer's shadow and the gap between its halves, on x86-64.
constexpr std::uintptr_t kShadowBegin = 0x00007fff8000;
constexpr std::uintptr_t kShadowEnd = 0x10007fff8000;

// The line is kept so that each MemoryHit can report the mapping it lies in.
struct Mapping {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  std::string line;
};

// Only lines whose permissions start with "rw" are kept, and the range "begin-end" is parsed as
// hex on each side of the '-'.
std::vector<Mapping> readable_writable_mappings() {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range;
    std::string perms;
    fields >> range >> perms;
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    Mapping mapping;
    mapping.begin = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    mapping.end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    mapping.line = line;
    // Only a range lying wholly inside [kShadowBegin, kShadowEnd] counts as shadow.
    const bool shadow = mapping.begin >= kShadowBegin && mapping.end <= kShadowEnd;
#if defined(__SANITIZE_ADDRESS__)
    if (shadow) continue;
#else
    (void)shadow;
#endif
    if (line.find("[vvar]") != std::string::npos) continue;
    mappings.push_back(std::move(mapping));
  }
  return mappings;
}

// Whether `bytes`, masked, start with `masked`.
bool masked_match(const char* bytes, std::string_view masked) {
  // The caller ensures that at least masked.size() bytes are readable from `bytes`.
  for (std::size_t i = 0; i < masked.size(); ++i) {
    if (static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ kMask) != masked[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::vector<MemoryHit>> find_in_own_memory(
    const std::vector<std::string>& masked_values) {
  // One list per value, in input order. If /proc/self/mem cannot be opened or the buffer cannot be
  // mapped, every list comes back empty.
  std::vector<std::vector<MemoryHit>> hits(masked_values.size());
  // Starts at 1 so that the overlap, and therefore the buffer, is never shorter than kChunk plus
  // one byte.
  std::size_t longest = 1;
  for (const std::string& value : masked_values) longest = std::max(longest, value.size());
  const std::vector<Mapping> mappings = readable_writable_mappings();

  const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) return hits;
  // Pages of our own for the copies, between two inaccessible pages so they stay a mapping of
  // their own; unmapped at the end, so no later scan finds what this one copied.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages and a longest value of 32 bytes this is (1048576 + 32 + 4095) / 4096 *
  // 4096 = 1052672.
  const std::size_t buffer_size = (kChunk + longest + page - 1) / page * page;
  void* reserved =
      mmap(nullptr, buffer_size + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) {
    close(mem);
    return hits;
  }
  // Skips the first guard page; only this middle part becomes readable and writable.
  char* buffer = static_cast<char*>(reserved) + page;
  mprotect(buffer, buffer_size, PROT_READ | PROT_WRITE);
  const auto own_begin = reinterpret_cast<std::uintptr_t>(buffer);

  for (const Mapping& mapping : mappings) {
    if (mapping.begin == own_begin) continue;
    for (std::uintptr_t at = mapping.begin; at < mapping.end; at += kChunk) {
      // Each read overlaps the next by a value's length, so none is missed at a boundary.
      const std::size_t want = std::min<std::uintptr_t>(buffer_size, mapping.end - at);
      const ssize_t got = pread(mem, buffer, want, static_cast<off_t>(at));
      // A failed or empty read ends this mapping and moves on to the next one.
      if (got <= 0) break;
      const auto size = static_cast<std::size_t>(got);
      for (std::size_t v = 0; v < masked_values.size(); ++v) {
        const std::string& value = masked_values[v];
        if (value.empty() || size < value.size()) continue;
        // memchr looks for the raw byte that masks to value[0], which gives the candidate starts.
        const auto first = static_cast<char>(static_cast<unsigned char>(value[0]) ^ kMask);
        // Starts are capped at kChunk - 1. A match that begins in the overlap is found by the next
        // read, which begins kChunk later, so it is not counted twice.
        const std::size_t last_start = std::min(size - value.size(), kChunk - 1);
        for (const char* p = buffer; p <= buffer + last_start;) {
          p = static_cast<const char*>(std::memchr(p, first, buffer + last_start + 1 - p));
          if (p == nullptr) break;
          if (masked_match(p, value)) {
            hits[v].push_back({at + static_cast<std::uintptr_t>(p - buffer), mapping.line});
          }
          ++p;
        }
      }
    }
  }
  // Wiped before unmapping, so the copied bytes do not linger in memory that may be handed out
  // again.
  explicit_bzero(buffer, buffer_size);
  munmap(reserved, buffer_size + 2 * page);
  close(mem);
  return hits;
}

}  // namespace quivra_test
