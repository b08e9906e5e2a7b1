#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quivra_desktop_lib::page {

// Largest front-end file the build embeds; a larger recorded size means a damaged table.
inline constexpr std::size_t kMaxEmbeddedFileBytes = std::size_t{64} << 20;

// One file of the built front end, compiled into the program.
struct EmbeddedAsset {
  // Request path: "/" and the file's path inside the front-end folder, e.g. "/assets/index-x.js".
  std::string_view path;
  // The file's bytes, Brotli-compressed.
  std::span<const std::uint8_t> brotli;
  // The file's size before compression; decompression must give exactly this many bytes.
  std::size_t plain_size = 0;
  std::string_view mime_type;
};

// A front end as the build embeds it: its files sorted by path (byte order, no duplicates).
struct EmbeddedFrontEnd {
  std::span<const EmbeddedAsset> assets;
  // True when the build had no built front end and embedded a one-line placeholder page.
  bool stub = false;
};

// The front end of this program, generated at build time from the built web folder. Static data,
// safe to read from any thread.
[[nodiscard]] EmbeddedFrontEnd embedded_front_end() noexcept;

}  // namespace quivra_desktop_lib::page
